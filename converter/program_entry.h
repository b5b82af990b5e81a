#pragma once

// The whole life of the converter inside an existing Qt application object: the title, the
// startup gate, the data module DM and the main window SCForm after a successful login, the
// login window removed in every case, the message loop, and the exit that frees SCForm, DM and
// dmMaster, newest first. Returns the exit code; a failure while DM or SCForm is created
// propagates once the login window is gone and the components are freed.
int RunProgram();
