/*
 * Builds the converter's main window in code and runs the import from it. The constructor
 * registers the window in SCForm, lays out the controls and binds the form events and the button
 * and timer handlers. FormCreate then fills GroupList through DM and copies it into the drop-down,
 * storing each group's id as item data. OkBitBtnClick marks the window Busy, and ImportStaff goes
 * through group choice, folder check, file load, confirmation, table deletion and the insert loop,
 * stopping with a message at the first step that fails. Timer1 copies ProgressCount into the bar
 * while records are written, and RestoreIdle puts the window back however the run ends.
 */
#include "converter/main_form.h"

#include "converter/DM0.h"
#include "converter/SData.h"
#include "converter/converter_state.h"
#include "platform/app/application.h"
#include "platform/app/timer.h"
#include "platform/text/cp1251.h"
#include "platform/text/trim.h"
#include "platform/ui/directory_edit.h"
#include "platform/ui/screen.h"
#include "support/dialogs/_Dialogs.h"

#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyledItemDelegate>
#include <exception>
#include <filesystem>
#include <system_error>

TSCForm* SCForm = nullptr;

// The button pictures are compiled into this library; a static library registers them only
// when asked.
static void InitMainFormResources() {
    Q_INIT_RESOURCE(main_form);
}

namespace {

const QString Caption = QStringLiteral("Омелта->Сирмента");
const QString FolderLabel = QStringLiteral("Каталог данных программы \"Омелта\":");
const QString FolderPrompt = QStringLiteral("Укажите каталог данных программы \"Омелта\":");
const QString FolderButtonHint = QStringLiteral("Нажмите на данную кнопку\r\nдля выбора каталога");
const QString GroupLabel =
    QStringLiteral("Группа доступа, к которой будут принадлежать карты пользователей:");
const QString OkCaption = QStringLiteral("Выполнить");
const QString CancelCaption = QStringLiteral("Выход");

const QString GroupsLoadFailed = QStringLiteral("Ошибка загрузки групп доступа \"Сирмента\"!");
const QString NoGroups =
    QStringLiteral("В базе данных СКУД \"Сирмента\" нет ни однойгруппы доступа! Невозможно указать "
                   "группудоступа пропускам пользователей!");
const QString GroupIdFailed = QStringLiteral("Ошибка определения ID группы доступа!");
const QString NoDataFolder = QStringLiteral("Не указан каталог данных программы \"Омелта\"!");
const QString NoOwnerFile =
    QStringLiteral("Не найден файл описания пользователей\rпрограммы \"Омелта\" (owner.dat)!");
const QString OwnerFileReadFailed =
    QStringLiteral("Ошибка чтения файла данных программы \"Омелта\"!");
const QString ConfirmQuestion =
    QStringLiteral("Из базы данных будут удалены все пользователи,\rзатем будут добавлены все "
                   "пользователи из базы\rданных программы \"Омелта\".\rПродолжать?");
const QString DatabaseFailed = QStringLiteral("Ошибка работы с БД \"Сирмента\"!");
const QString InsertFailed =
    QStringLiteral("Ошибка добавления пользователя/карты в БД \"Сирмента\"!");
const QString Succeeded = QStringLiteral("Успешная операция!");
const QString ShutdownQuestion = QStringLiteral("Завершить работу?");

const char* const OwnerFileName = "owner.dat";
constexpr int OkHelpContext = 20;
constexpr int ListItemHeight = 13;
constexpr int ProgressInterval = 1000;

void ShowError(const QString& text) {
    // An error box with a single OK button; its answer is not needed.
    ShowMessageForm(text, mkError, ButtonSet({btOK}), 0);
}

// The rows of the drop-down list are this many pixels high.
class FixedHeightItems : public QStyledItemDelegate {
public:
    FixedHeightItems(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width stays as the style computes it; only the height is replaced.
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

QLabel* AddLabel(QWidget* form, const char* name, int left, int top, const QString& text) {
    auto* label = new QLabel(text, form);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    // No size is given, so the label takes the size of its text.
    label->adjustSize();
    return label;
}

TBitBtn* AddBitBtn(QWidget* form, const char* name, const QRect& place, const QString& caption,
                   const QString& picture) {
    auto* button = new TBitBtn(form);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setText(caption);
    button->setIcon(QIcon(picture));
    return button;
}

} // namespace

TSCForm::TSCForm(QWidget* parent) : TForm(parent) {
    SCForm = this;
    InitMainFormResources();
    CreateControls();
    BindHandlers();
}

TSCForm::~TSCForm() {
    if (SCForm == this) {
        SCForm = nullptr;
    }
}

void TSCForm::CreateControls() {
    setWindowTitle(Caption);
    // The hints include minimize and close buttons and leave out maximize, matching the fixed size
    // set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    setFixedSize(480, 187);
    if (const QScreen* screen = this->screen()) {
        // Centers the window on the screen's free area: for a free area of 1920x1040 the center is
        // (960, 520), rect().center() of 480x187 is (239, 93), and the window moves to (721, 427).
        move(screen->availableGeometry().center() - rect().center());
    }

    Label1 = AddLabel(this, "Label1", 8, 16, FolderLabel);

    OmeltaDataDE = new TDirectoryEdit(this);
    OmeltaDataDE->setObjectName(QStringLiteral("OmeltaDataDE"));
    OmeltaDataDE->setGeometry(8, 32, 465, 21);
    OmeltaDataDE->SetDialogText(FolderPrompt);
    OmeltaDataDE->SetButtonHint(FolderButtonHint);

    Label2 = AddLabel(this, "Label2", 8, 72, GroupLabel);

    AGCB = new QComboBox(this);
    AGCB->setObjectName(QStringLiteral("AGCB"));
    AGCB->setGeometry(8, 88, 465, 21);
    AGCB->setEditable(false);
    // The delegate is parented to AGCB, so it is deleted together with the drop-down.
    AGCB->setItemDelegate(new FixedHeightItems(ListItemHeight, AGCB));

    OkBitBtn = AddBitBtn(this, "OkBitBtn", QRect(284, 152, 90, 27), OkCaption,
                         QStringLiteral(":/converter/ok.png"));
    OkBitBtn->SetDefault(true);
    OkBitBtn->setProperty("HelpContext", OkHelpContext);
    CancelBitBtn = AddBitBtn(this, "CancelBitBtn", QRect(379, 152, 90, 27), CancelCaption,
                             QStringLiteral(":/converter/cancel.png"));
    CancelBitBtn->SetCancel(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 120, 465, 16);
    // A placeholder range; ShowProgress sets it to the number of records read before the bar is
    // shown.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer stays off until ShowProgress starts it for the insert loop.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(ProgressInterval);

    setTabOrder(OmeltaDataDE, AGCB);
    setTabOrder(AGCB, OkBitBtn);
    setTabOrder(OkBitBtn, CancelBitBtn);
    setTabOrder(CancelBitBtn, ProgressBar1);
    SetActiveControl(OmeltaDataDE);
}

void TSCForm::BindHandlers() {
    OnCreate = [this] { FormCreate(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnActivate = [this] { FormActivate(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
    OnDestroy = [this] { FormDestroy(); };
    connect(OkBitBtn, &QPushButton::clicked, this, &TSCForm::OkBitBtnClick);
    connect(CancelBitBtn, &QPushButton::clicked, this, &TSCForm::CancelBitBtnClick);
    Timer1->OnTimer = [this] { Timer1Timer(); };
}

void TSCForm::FormCreate() {
    Busy = false;
    GroupList = std::make_unique<TIntStrList>();
    // DM must already exist when the window is created; LoadGroups fills the list created on the
    // line above.
    if (!DM->LoadGroups()) {
        ShowError(GroupsLoadFailed);
        Application->Terminate();
    }
    AGCB->clear();
    for (int i = 0; i < GroupList->Count(); ++i) {
        // Group names are code page 1251 text and are converted for display; the group id is
        // stored as the item's data.
        AGCB->addItem(Cp1251ToQString(GroupList->Strings(i)), GroupList->Items(i)->Value);
    }
    if (GroupList->Count() > 0) {
        // The first group is preselected so that GetGroupId finds a choice without any user
        // action.
        AGCB->setCurrentIndex(0);
    }
}

void TSCForm::FormCloseQuery(bool& canClose) {
    // While an import runs, a close request is refused without asking.
    if (Busy) {
        canClose = false;
        return;
    }
    canClose = ShowMessageForm(ShutdownQuestion, mkShutdown, ButtonSet({btYes, btNo}), 0) == mrYes;
}

void TSCForm::CancelBitBtnClick() {
    Close();
}

void TSCForm::Timer1Timer() {
    ProgressBar1->setValue(ProgressCount);
}

void TSCForm::FormActivate() {}
void TSCForm::FormShow() {}
void TSCForm::FormClose(TCloseAction&) {}
void TSCForm::FormDestroy() {}

// The import run. The window is busy from here until it is restored; the success message
// comes after the restore.
void TSCForm::OkBitBtnClick() {
    // Ignores a click delivered through the ProcessMessages calls inside a run that is still
    // going.
    if (Busy) {
        return;
    }
    try {
        Busy = true;
        OkBitBtn->setEnabled(false);
        // Reset so that the timer shows only the count of this run.
        ProgressCount = 0;
        // Lets the disabled button repaint before the long work starts.
        Application->ProcessMessages();
        // Puts the window back to idle whichever way the run ends.
        struct IdleRestorer {
            TSCForm& form;
            ~IdleRestorer() { form.RestoreIdle(); }
        };
        bool succeeded = false;
        {
            IdleRestorer restore{*this};
            succeeded = ImportStaff();
        }
        if (succeeded) {
            ShowMessageForm(Succeeded, mkInformation, ButtonSet({btOK}), 0);
        }
    } catch (const std::exception& error) {
        // RestoreIdle only sets fixed states, so running it again after the restorer has run
        // leaves the same result.
        RestoreIdle();
        Application->HandleException(error);
    }
}

bool TSCForm::ImportStaff() {
    if (!GroupList || GroupList->Count() == 0) {
        ShowError(NoGroups);
        return false;
    }
    // Stored in the shared GroupId because InsertStaff reads the group from there.
    GroupId = GetGroupId();
    if (GroupId <= 0) {
        ShowError(GroupIdFailed);
        return false;
    }
    if (!CheckDataDir()) {
        return false;
    }
    // LoadStaff replaces StaffList even when it fails, so a failed load leaves no records from an
    // earlier run.
    if (!LoadStaff(OwnerFilePath())) {
        ShowError(OwnerFileReadFailed);
        return false;
    }
    if (!ConfirmImport()) {
        return false;
    }
    // The tables are emptied only after the user answered Yes.
    if (!DeleteAll()) {
        ShowError(DatabaseFailed);
        return false;
    }
    ShowProgress();
    if (!InsertStaff()) {
        // Resets the cursor before the error box; RestoreIdle resets it again when the run ends.
        Screen.SetCursor(crDefault);
        ShowError(InsertFailed);
        return false;
    }
    return true;
}

// The bar runs from 0 to the number of records read; Timer1 moves it once a second.
void TSCForm::ShowProgress() {
    // For 250 records the range is 0 to 250, and the bar is full once ProgressCount reaches 250.
    ProgressBar1->setRange(0, StaffList->Count());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Timer1->SetEnabled(true);
    Screen.SetCursor(crHourGlass);
    // Lets the bar and the hourglass cursor appear before InsertStaff starts writing.
    Application->ProcessMessages();
}

void TSCForm::RestoreIdle() noexcept {
    Screen.SetCursor(crDefault);
    Timer1->SetEnabled(false);
    ProgressBar1->hide();
    OkBitBtn->setEnabled(true);
    Busy = false;
}

bool TSCForm::CheckDataDir() {
    // DataFolder is trimmed, so a folder text of blanks alone counts as empty.
    if (DataFolder().empty()) {
        ShowError(NoDataFolder);
        return false;
    }
    std::error_code failed;
    // The error_code overload does not throw; any error while checking counts as a missing owner
    // file.
    if (!std::filesystem::is_regular_file(OwnerFilePath(), failed)) {
        ShowError(NoOwnerFile);
        return false;
    }
    return true;
}

int32_t TSCForm::GetGroupId() {
    if (!GroupList || GroupList->Count() == 0) {
        return -1;
    }
    const int index = AGCB->currentIndex();
    // currentIndex is -1 when nothing is chosen.
    if (index < 0 || index >= GroupList->Count()) {
        return -1;
    }
    // Indexes of the drop-down and of GroupList match because FormCreate added the groups in list
    // order.
    const TIntItem* item = GroupList->Items(index);
    return item != nullptr ? item->Value : -1;
}

bool TSCForm::ConfirmImport() {
    const int answer = ShowMessageForm(ConfirmQuestion, mkWarning, ButtonSet({btYes, btNo}), 0);
    // Lets the window repaint the area the dialog covered before the run continues.
    Application->ProcessMessages();
    return answer == mrYes;
}

std::string TSCForm::DataFolder() const {
    // encodeName turns the text into the system's 8-bit file name form before the blanks are
    // trimmed.
    return Trim(QFile::encodeName(OmeltaDataDE->text()).toStdString());
}

// The folder and the file name joined with this system's separator.
std::string TSCForm::OwnerFilePath() const {
    // For the folder "/data/src" this gives "/data/src/owner.dat"; on Windows the separator is a
    // backslash.
    return DataFolder() + static_cast<char>(std::filesystem::path::preferred_separator) +
           OwnerFileName;
}
