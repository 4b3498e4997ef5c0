/*
 * Holds texts compiled into the program, so they can be shown before or without any data archive,
 * and picks one by text number and language column. ConstTextEmbGet asks the system for its code
 * page group and user language, ConstTextEmbGetColumn turns the pair into a column, and
 * ConstTextEmbGetInColumn does the lookup. Texts are found by position alone: an entry added or
 * dropped in the middle, or a lost comma that joins two literals, moves the later texts to other
 * numbers. The strings are constant and live as long as the program, so callers keep the pointers
 * freely and free nothing.
 */
#include "base/core/assert.h"
#include "base/os/ossysinfo.h"
#include "game/const/consttext.h"

namespace {

// The English texts, UTF-8. Texts 52, 55, 57, 58 are worded here, and so are 60 and 61 (the download
// layer's word on a damaged archive); 62 to 71 are used by nothing and stay empty. Translations do not
// exist yet: every column holds these texts.
const char *const s_english[TEXTEMBS] = {
    // The download windows and the install-location chooser.
    "Tarnhollow is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Tarnhollow from its current location",
    "> Reinstall Tarnhollow to its current location",
    "> Uninstall Tarnhollow",
    "> Patch Tarnhollow",
    "Repairing data archive...",
    "Unable To Connect\n\nTarnhollow is unable to connect to the Kestrova network. Please verify that your "
    "Internet connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Tarnhollow to the specified directory. Please check "
    "that you have administrative access, that you have permission to install programs in the specified "
    "directory, and that there is sufficient space available on the drive.",
    "Unable To Open Archive File\n\nTarnhollow is unable to access its archive file %S. Please verify that "
    "this file is accessible and writeable, and that no other program is currently using it.",
    "Already Running\n\nTarnhollow is unable to start because another copy is already running on this "
    "computer, or because the application has insufficient rights to successfully detect whether another "
    "copy is already running on this computer.",
    "Change...",
    "OK",
    "Connecting to Kestrova",
    "Connecting to Kestrova...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    // 27-41: the install texts (the program-files folder of this system is /opt).
    "Tarnhollow",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "/opt",
    "Tarnhollow Web Site",
    "Tarnhollow Support Web Site",
    "http://www.tarnhollow.com",
    "http://support.tarnhollow.com",
    "The location you've chosen to install Tarnhollow is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
    "disk space to proceed with installation.",
    "Uninstall Successful",
    // 42-51: the crash dialog.
    "&Send report to Kestrova",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Kestrova. Please press "
    "the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
    "for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Kestrova. Your help is appreciated!",
    "An error prevented your email from being sent to Kestrova!",
    "Cancel send:%u",
    "Sho&w details >>",
    // 52-59: the alert window.
    "Tarnhollow",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    "Your video card is an unsupported device. To play Tarnhollow, your computer must meet the minimum "
    "system requirements.\n\nClick the URL below to open a web page with more information.",
    "The video driver reported an internal error, and Tarnhollow cannot continue. Please install an updated "
    "video driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.",
    // 60-61: the archive replaced or repaired at the start.
    "Archive File Replaced\n\n%S was damaged beyond repair and was renamed %S. Tarnhollow downloads its "
    "content again; settings kept on this computer are back at their defaults.",
    "Archive File Repaired\n\n%S was damaged. What could not be saved is gone: Tarnhollow downloads it "
    "again, and settings changed lately may be back at earlier values.",
    // 62-71.
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// ConstTextEmbGetColumn gives columns 0 to 10, which is why eleven entries stand here. A
// translation would replace s_english in its own column and must keep the order of the texts and
// their format markers: text 17 takes three numbers, text 60 two strings.
const char *const *const s_textEmb[CONST_TEXTEMB_COLUMNS] = {s_english, s_english, s_english, s_english,
                                                             s_english, s_english, s_english, s_english,
                                                             s_english, s_english, s_english};

} // namespace

// A language counts only together with its code page group; a pair that does not fit falls back to
// column 0, so unknown systems still get a text. Group 1 with language 3 gives column 3, but group
// 2 with language 3 gives 0.
u32 ConstTextEmbGetColumn(u32 codePageGroup, u32 userLanguage) {
    switch (codePageGroup) {
    // The one group that serves several languages: 2 to 5 are their own column, while 1 and 6 fall
    // back to 0 here although groups 2 and 3 accept them.
    case 1: return userLanguage >= 2 && userLanguage <= 5 ? userLanguage : 0;
    case 2: return userLanguage == 1 ? 1 : 0;
    case 3: return userLanguage == 6 ? 6 : 0;
    case 4: return userLanguage == 7 ? 7 : 0;
    case 5: return userLanguage == 8 ? 8 : 0;
    case 6: return userLanguage == 9 ? 9 : 0;
    case 7: return userLanguage == 10 ? 10 : 0;
    default: return 0;
    }
}

// For callers that choose the column themselves. Both indexes must be in range, as there is no
// fallback text; the unused numbers 62 to 71 give an empty string, not null.
const char *ConstTextEmbGetInColumn(u32 textEmb, u32 column) {
    ASSERTMSG(textEmb < TEXTEMBS, "textEmb < TEXTEMBS");
    ASSERT(column < CONST_TEXTEMB_COLUMNS);
    return s_textEmb[column][textEmb];
}

// The system is asked again on each call and nothing is remembered here, so two calls agree only
// as long as the system's answers do.
const char *ConstTextEmbGet(u32 textEmb) {
    return ConstTextEmbGetInColumn(textEmb, ConstTextEmbGetColumn(OsGetCodePageGroup(), OsGetUserLanguage()));
}
