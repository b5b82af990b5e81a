#pragma once

// Base of the objects attached to the entries of a string list. The owning lists
// (TFStringList and below) delete their objects through this virtual destructor.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};
