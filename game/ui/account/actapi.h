// The login and account screens: the login frame the pregame shows, its login dialog with the login control,
// the dialogs that follow a login (licence agreement, matrix card, change of e-mail, validation error,
// secondary authentication), the re-authentication dialog and the message-of-the-day panel.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Registers the screens with the interface core (g_uiAccountSeam), the friend list's reset and the chat's
// name rule excepted. Called once by the program's entry.
void ActRegister();

// ---- The login frame.
constexpr u32 DLG_EULA = 0, DLG_LOGIN = 1, DLG_MATRIX_CARD = 2, DLG_CHANGE_EMAIL = 3,
              DLG_VALIDATION_ERROR = 4, DLG_SECONDARY_AUTH = 6, DIALOGS = 7;
// Child codes of the login frame.
constexpr u32 ACT_FR_LOGIN_CHILD_BOTTOM_BAR = 0, ACT_FR_LOGIN_CHILD_HIDE_UI = 1,
              ACT_FR_LOGIN_CHILD_RATING = 2, ACT_FR_LOGIN_CHILD_RATING_REASON = 3,
              ACT_FR_LOGIN_CHILD_MOTD = 4, ACT_FR_LOGIN_CHILD_OPTIONS = 5, ACT_FR_LOGIN_CHILD_RATING_TEXT = 9;
constexpr u32 ACT_FR_LOGIN_CHILD_DIALOG = 10; // + the dialog's index
// E-mail validation statuses that open the validation-error dialog.
constexpr u32 NET_MAIL_VALIDATION_REJECTED = 2;
constexpr u32 NET_MAIL_VALIDATION_RETURNED = 3;
// Class message of the login dialog: submit with the password given as data.
constexpr u32 ACT_FR_LOGIN_MSG_SUBMIT = 70;

i32 ActFrLoginProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 ActFrLoginShowDialog(u32 frameId, u32 dialog, u32 styles, void *createParam);
void ActFrLoginSubmitPassword(u32 frameId, const wchar *password);
i32 ActFrLoginBottomBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActFrLoginRatingArtProc(const FrameMsgHdr &hdr, void *data, void *out);
// The territory in force: the reported one, or the country group while none is reported.
i32 ActFrLoginGetTerritory(u32 frameId);

// ---- The login dialog and the login control.
constexpr u32 LOGIN_TERRITORIES = 3;
constexpr u32 ACCOUNT_CHARS = 64;
constexpr u32 PASSWORD_CHARS = 101;
struct LoginCredentials {
    wchar account[ACCOUNT_CHARS];
    wchar password[PASSWORD_CHARS];
};
// Class messages of the login control host, forwarded to its page.
enum : u32 {
    ACT_CTL_LOGIN_MSG_GET_CREDENTIALS = 1070, // out: LoginCredentials *
    ACT_CTL_LOGIN_MSG_CLEAR = 1071,
    ACT_CTL_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_CTL_LOGIN_MSG_CAN_SUBMIT = 1073, // out: u32
    ACT_CTL_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    ACT_CTL_LOGIN_MSG_FOCUS = 1075,
    ACT_CTL_LOGIN_MSG_SET_TERRITORY = 1076, // data: login territory
};
// Login control styles.
constexpr u32 ACT_CTL_LOGIN_STYLE_FIXED_ACCOUNT = 0x1000;
constexpr u32 ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000;
// Class messages of the login dialog beside ACT_FR_LOGIN_MSG_SUBMIT.
enum : u32 {
    ACT_DLG_LOGIN_MSG_CLEAR = 71,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_GET_CREDENTIALS = 73, // data: LoginCredentials *
};
// Class messages of the account field.
enum : u32 {
    ACT_ACCOUNT_EDIT_MSG_GET_NAME = 82,      // data: chars; out: wchar * (the text and its suffix)
    ACT_ACCOUNT_EDIT_MSG_SET_TERRITORY = 83, // data: login territory
};
// The login dialog's notification 6 carries this.
struct ActLoginDone {
    const void *result; // const GcLoginResult *
    u32 emailStatus;
};
// Create parameter of the login control host and of the login control.
struct ActLoginNames {
    const wchar *account;
    const wchar *character;
};

i32 ActDlgLoginProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActCtlLoginHostProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActCtlLoginProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActCtlLoginAccountEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActDlgAuthProc(const FrameMsgHdr &hdr, void *data, void *out);
// The suffix code shown after an account name: by the login territory (below LOGIN_TERRITORIES, or 3 when
// not set), the text language and the territory the server reported; 0 when none (or when the name holds
// '@').
u32 ActCtlLoginSuffixCode(const wchar *typed, u32 loginTerritory, u32 language, i32 serverTerritory);
// The literal suffix of a code, or null.
const wchar *ActCtlLoginSuffix(u32 code);
// Whether a login may be submitted.
bool ActCtlLoginCanSubmit(const wchar *accountWithSuffix, u32 passwordChars);
// The territory code the drop list stands for by language and reported territory: 5, 6 or 7 (none).
u32 ActDlgLoginTerritoryCode(u32 language, i32 serverTerritory);

// ---- The follow-up dialogs.
i32 ActDlgEulaProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActMatrixCardProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActCtlChangeEmailProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActDlgValidationErrorProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActDlgSecondaryAuthProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 TERRITORIES = 7;
constexpr u32 MATRIX_ROW_COUNT = 10, MATRIX_COLUMN_COUNT = 10;
// The grid cell of a challenge value (0..80): (row + 1) * 10 + column + 1.
u32 ActMatrixCardGridCell(u32 challenge);
// The keypad's slots after a shuffle: slots[s] is the digit placed in slot s (an unbiased shuffle).
void ActMatrixCardShuffle(u32 slots[10]);
// The archive path of a licence row for a text language (languages beyond the row read language 0).
u32 ActDlgEulaFileId(u32 territory, u32 language);

// ---- The message of the day.
constexpr u32 ACT_MOTD_NO_TEXT = 100298;
struct ActMotdEntry {
    TArray<wchar> header, body; // terminated; empty when the entry names text ids
    u32 headerId = ACT_MOTD_NO_TEXT, bodyId = ACT_MOTD_NO_TEXT;
    u32 expanded = 0;
};
i32 ActMotdProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActMotdItemProc(const FrameMsgHdr &hdr, void *data, void *out);
// Flag tokens of a value into *flags; false (logged) at the first unknown token.
bool ActMotdParseFlags(const wchar *value, u32 *flags);
// The client's own mask: its territory's location bit and its language bit.
u32 ActMotdClientMask(i32 territory, u32 language);
// The file's entries for the mask from profile text (chars characters, a byte-order mark skipped).
void ActMotdCollectFile(const wchar *text, u32 chars, u32 mask, TArray<ActMotdEntry *> *entries);
// The seasonal announcements active at the time (seconds since 2001-01-01 UTC), in table order: their
// indexes.
void ActMotdCollectSeasonal(u32 seconds, TArray<u32> *indexes);
void ActMotdSeasonalTexts(u32 index, u32 *headerId, u32 *bodyId);
// The weekly announcement of a rotation value (rotation 0: A, 1: B); false when it names none.
bool ActMotdWeekly(u32 rotation, u32 value, u32 *headerId, u32 *bodyId);
// Rebuilds the panel (the login frame's child 4).
void ActMotdBuild(u32 frameId);

// ---- Account creation.
i32 ActCreateProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActCreateStartProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActBottomBarProc(const FrameMsgHdr &hdr, void *data, void *out);
// The background art of the account panels, pushed with class flags 1, 4, 5, 8 or 9; the tint row of a
// class flag set (0 to 5).
i32 ActPanelArtProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 ActPanelArtRow(u32 classFlags);
// The e-mail panel. ACT_CR_EMAIL_MSG_GET_CREDENTIALS fills the record; the panel notifies its parent 6 when
// all four rules hold after a change, else 7.
constexpr u32 ACT_CR_EMAIL_CHARS = 64, ACT_CR_PASSWORD_CHARS = 101;
struct ActCrEmailCredentials {
    wchar email[ACT_CR_EMAIL_CHARS]; // at byte 0
    wchar password[ACT_CR_PASSWORD_CHARS]; // at byte 128
};
constexpr u32 ACT_CR_EMAIL_MSG_GET_CREDENTIALS = 70;
i32 ActCrEmailProc(const FrameMsgHdr &hdr, void *data, void *out);
// The e-mail panel's four rules in order (address, its confirmation, password length, its confirmation).
constexpr u32 ACT_CR_EMAIL_RULES = 4;
void ActCrEmailEvaluate(const wchar *email, const wchar *emailVerify, const wchar *password,
                        const wchar *passwordVerify, bool valid[ACT_CR_EMAIL_RULES]);

// ---- Account editing and the account's content.
i32 ActEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActEdContentProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActEditTypeExplainProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 ActContentLineProc(const FrameMsgHdr &hdr, void *data, void *out);
// The screen's states and the start state of a creation style and account type.
constexpr u32 ACT_EDIT_STATES = 24;
constexpr u32 ACT_EDIT_STYLE_CONTENT_NOTICE = 0x4000;
u32 ActEditStartState(u32 styles, u32 accountType);
// A content row (48 bytes): territory mask (0 every territory, else bit 1 << territory), account-type mask
// (0 every type), condition masks A and B on the first and second access masks (0 no condition), mask C
// (bits of the second access mask that make the row owned), the chapter, and its texts.
struct ActContentRow {
    u32 territoryMask;
    u32 accountTypeMask;
    u64 maskA, maskB, maskC;
    u32 chapter;
    u32 textNotOwned, textOwned;
    u32 reserved;
};
static_assert(sizeof(ActContentRow) == 48);
constexpr u32 ACT_CONTENT_TABLES = 4;
using ActContentCallback = bool (*)(const ActContentRow &row, void *user);
// Calls back every row of the table the account qualifies for; whether any call returned true. Tables 0 to
// 3; any other visits nothing.
bool ActContentWalk(u32 table, u32 territory, u64 accessMask1, u64 accessMask2, u32 accountType,
                    ActContentCallback callback, void *user);
u32 ActContentRowCount(u32 table);
// A feature row: its id (the index), name text (0: not listed) and whether its amount is shown.
struct ActFeatureRow {
    u32 featureId;
    u32 nameText;
    u32 withAmount;
};
constexpr u32 ACT_FEATURE_ROWS = 134;
// Rows 1 to 134; null for 0 and above.
const ActFeatureRow *ActContentFeatureRow(u32 index);

// ---- The concise skill text offer.
i32 ActDlgConciseSkillTextOfferProc(const FrameMsgHdr &hdr, void *data, void *out);
