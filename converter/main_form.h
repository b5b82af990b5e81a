#pragma once

#include "platform/ui/button.h"
#include "platform/ui/form.h"

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QProgressBar;
class TDirectoryEdit;
class TTimer;

// The converter's main window: the data folder of the source program, the access group the
// imported cards will belong to, and the button that runs the import. It refuses to close
// while an import runs and asks before closing otherwise.
class TSCForm : public TForm {
    Q_OBJECT
public:
    explicit TSCForm(QWidget* parent = nullptr);
    ~TSCForm() override;

    QLabel* Label1;
    TDirectoryEdit* OmeltaDataDE;
    QLabel* Label2;
    QComboBox* AGCB;
    TBitBtn* OkBitBtn;
    TBitBtn* CancelBitBtn;
    QProgressBar* ProgressBar1;
    TTimer* Timer1;

    // True from the start to the end of an import run.
    bool Busy = false;

    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void OkBitBtnClick();
    void CancelBitBtnClick();
    void Timer1Timer();
    void FormActivate();
    void FormShow();
    void FormClose(TCloseAction& action);
    void FormDestroy();

    // False, after its message, when the folder text is blank or holds no owner file.
    bool CheckDataDir();
    // The id of the group chosen in AGCB; -1 without groups or without a choice.
    int32_t GetGroupId();
    // Asks before the tables are rewritten; true only for Yes.
    bool ConfirmImport();

private:
    void CreateControls();
    void BindHandlers();
    // Steps of the run between the start and the restore; false at the first stop.
    bool ImportStaff();
    void ShowProgress();
    void RestoreIdle() noexcept;
    // The folder text without surrounding blanks and control characters, as a path of this
    // system, and the owner file inside it.
    std::string DataFolder() const;
    std::string OwnerFilePath() const;
};

// The main window of the process; null while none exists.
extern TSCForm* SCForm;
