#include "tools/uicontent/uicontent.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/array.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlbloat.h"
#include "game/const/constcredits.h"
#include "game/const/consteula.h"
#include "game/const/constitem.h"
#include "game/const/constmanifest.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "game/const/constsynth.h"
#include "game/const/consttext.h"
#include "tools/mdlgen/ametgen.h"
#include "tools/mdlgen/mdlgen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

u32 UiContentSkillImageSkill() {
    static const u32 s_skill = [] {
        for (u32 id = 1; id < SKILLS; ++id) {
            const ConstSkill *skill = ConstSkillGet(id);
            if ((skill->flags & SKILLFLAG_ELITE) && skill->type == 6 && skill->profession == 10) return id;
        }
        return 0u;
    }();
    return s_skill;
}

// The game view's HUD children at their places (1024 x 768), for its forms of both modes.
#define GM_VIEW_HUD_PLACES \
    "StartMenuBar=0,0,320,28,LT\r\nTarget=362,0,300,40,T\r\nCompass=824,0,200,200,RT\r\n"\
    "MissionStatus=0,36,240,160,LT\r\nMissionProgress=362,44,300,20,T\r\nDnStat=780,0,40,24,RT\r\n"\
    "StClock=780,28,40,20,RT\r\nDistrict=660,0,116,24,RT\r\nLevelProgress=262,694,500,10,B\r\n"\
    "Chat=0,520,300,200,LB\r\nSkillBar=312,712,400,56,B\r\nStatHealth=312,672,196,18,B\r\n"\
    "StatEnergy=516,672,196,18,B\r\nEffects=312,646,400,22,B\r\nSkillUpkeep=312,620,400,22,B\r\n"\
    "WeaponBar=240,712,64,56,B\r\nBtnTrade=720,740,80,28,B\r\nSkillWarmup=412,560,200,24,B\r\n"\
    "SkillMonitor=824,210,200,160,RT\r\nBundle=720,712,48,24,B\r\nDamageMonitor=0,200,160,200,L\r\n"\
    "NpcDialogue1=312,200,400,100,T\r\nNpcDialogue2=312,300,400,100,T\r\nBlurb=312,120,400,60,T\r\n"\
    "Hint=824,380,200,120,R\r\nNotifyText=312,80,400,30,T\r\nObserveAuto=362,700,300,40,B\r\n"\
    "ObservedPartiesHud=0,36,240,300,LT\r\nPerf=824,720,200,48,RB\r\n"

namespace {

// Art files by id: size, then the cell the art is cut into (the whole art when it is one picture). Other
// screens add their rows here.
const std::vector<UiContentArt> s_art = [] {
    std::vector<UiContentArt> art = {
        // The interface's start and root.
        {8957, 32, 32, 32, 32},      // cursor 0
        {106033, 256, 128, 256, 128}, // rating notice
        {134682, 32, 32, 32, 32},    // cursor 1 and the gamepad focus
        {134688, 32, 32, 32, 32},    // cursors 2..5
        {134690, 32, 32, 32, 32},
        {134692, 32, 32, 32, 32},
        {134694, 32, 32, 32, 32},
        {144535, 256, 64, 64, 64},   // message-box icons, three of 64 x 64
        {144536, 256, 128, 32, 32},  // the NPC window's entry icons: 32 x 32 and 16 x 16
        {144537, 128, 64, 16, 16},
        {151338, 64, 32, 32, 16},    // small icon button, 32 x 16 images
        {151340, 128, 64, 32, 32, 0, 3}, // the observer's team buttons: frames (rings), the open button's faces
        {151344, 128, 16, 32, 16},   // party search request icons, 32 x 16 images
        {151346, 64, 32, 24, 24},    // template storage menu: backgrounds, icons, highlight
        {151348, 128, 64, 24, 24},
        {151350, 32, 32, 32, 32},
        {151352, 64, 16, 16, 16},    // template list icons: folder, parent folder, template
        {151354, 64, 64, 24, 24},    // the party's ready menu: backgrounds, faces
        {151356, 256, 64, 22, 22},
        {151358, 128, 64, 22, 22},   // the party's hard-mode buttons
        {158156, 256, 128, 24, 24},  // the observable games' icons, 24 x 24
        {164450, 128, 64, 32, 32},   // the attribute point buttons: a row of four states per kind
        {157960, 128, 32, 32, 32},   // the feat board's rank medals, 32 x 32
        {157962, 256, 128, 64, 96},  // the feat tooltip's medals, 64 x 96
        {293024, 128, 32, 24, 24},   // the tournament sort menu's icons, 24 x 24
        {294240, 64, 64, 16, 64},    // the tournament pair band
        {164426, 256, 64, 256, 64},  // logo
        {192402, 16, 16, 16, 16},    // marker
        // Art elements, dialogs, buttons and skins.
        {134699, 128, 32, 21, 21},   // check images, 21 x 21
        {134700, 32, 32, 32, 32},
        {134723, 64, 16, 16, 16},
        {134724, 64, 16, 16, 16},
        {134725, 16, 16, 16, 16},
        {134726, 16, 16, 16, 16},
        {134730, 32, 32, 32, 32},
        {143762, 128, 32, 21, 21},
        {157942, 64, 64, 32, 32},
        {164437, 128, 128, 32, 32},
        {193142, 32, 32, 16, 16},
        {205452, 32, 32, 32, 32},
        // Nine-part art of the dialog, tip and hint frames, the buttons, the skins and the art elements:
        // cut into thirds (rounded up), so that every part of the grid shows a colour of its own.
        {8959, 128, 128, 17, 17},     // input-method indicators, 17 x 17
        {122679, 16, 16, 6, 6},       // selection: highlighted, selected, both
        {122681, 16, 16, 6, 6},
        {122683, 16, 16, 6, 6},
        {134696, 32, 32, 11, 11},     // highlight and plain-button faces
        {134697, 32, 32, 11, 11},
        {134698, 32, 32, 11, 11},
        {134702, 32, 32, 11, 11},     // framed button faces
        {134703, 32, 32, 11, 11},
        {134704, 32, 32, 11, 11},
        {134705, 32, 32, 11, 11},
        {134707, 32, 32, 11, 11},
        {134708, 32, 32, 11, 11},
        {134709, 32, 32, 11, 11},
        {134710, 128, 128, 43, 43},   // untitled dialog
        {134711, 128, 128, 43, 43},   // resizable dialog body
        {134712, 128, 128, 43, 43},   // dialog body
        {134713, 128, 32, 43, 11},    // drop list: enabled, open, disabled
        {134714, 32, 32, 11, 11},     // opened drop list
        {134715, 128, 32, 43, 11},
        {134716, 32, 16, 11, 6},      // edit box
        {134717, 32, 16, 11, 6},
        {134720, 32, 32, 11, 11},     // page body and tabs
        {134721, 32, 32, 11, 11},
        {134722, 32, 32, 11, 11},
        {134727, 16, 16, 6, 6},       // scroll tracks
        {134728, 16, 16, 6, 6},
        {134729, 32, 16, 11, 6},      // slider thumb
        {134731, 128, 32, 43, 11},    // dialog title strip
        {134732, 128, 32, 43, 11},    // titled panel strip
        {134733, 64, 16, 16, 16},     // close buttons, 16 x 16
        {142998, 32, 32, 11, 11},     // suggestion list
        {143005, 32, 32, 11, 11},     // tip frame
        {144524, 32, 32, 11, 11},     // highlight overlay
        {257163, 32, 32, 11, 11},     // the appearance windows' marked figure frame
        {151817, 32, 32, 11, 11},     // hint balloons
        {151818, 32, 16, 16, 16},     // hint close buttons, 16 x 16
        {151819, 32, 32, 11, 11},
        {151820, 32, 16, 16, 16},
        {156340, 32, 32, 11, 11},
        {158484, 128, 128, 43, 43},   // resizable dialog body with a colour
        {164469, 512, 32, 171, 11},   // title label
        {191395, 32, 32, 11, 11},
        {195338, 32, 32, 11, 11},
        {205451, 32, 16, 11, 6},
        {205455, 512, 128, 128, 128}, // loading screen's bottom bar
        {284000, 32, 32, 11, 11},     // tip frame with a colour
        {293020, 128, 128, 43, 43},   // dialog body resizable in one direction
        {293021, 128, 128, 43, 43},
        {300838, 128, 32, 43, 11},
        {344369, 32, 32, 11, 11},
        // Skill images: the frames texture (56 x 56 border cells, clear inside), the empty skill's icon, the
        // effects' art (cut as their image lists cut them) and the capture flourish.
        {0x40D54, 256, 256, 56, 56, 0, 6},
        {0x40D57, 64, 64, 64, 64},
        {0x2319C, 256, 256, 64, 64},
        {0x1DF3D, 64, 64, 64, 64},
        {0x40D55, 64, 64, 64, 64},
        {0x22EB8, 128, 128, 24, 24},
        {0x3EC94, 64, 64, 64, 64},
        {0x23571, 64, 64, 64, 64},
        {0x2319E, 256, 256, 64, 64},
        {0x231A0, 64, 64, 64, 64},
        {0x40D5A, 64, 64, 64, 64},
        {0x2827C, 128, 64, 32, 32},
        {0x2827D, 128, 64, 32, 32},
        {0x269D0, 128, 128, 21, 64},
        {0x269D2, 64, 64, 64, 64},
        {0x14C14, 64, 64, 32, 32},
        // The skill progress control's flourishes.
        {0x26117, 16, 16, 6, 6},
        {0x26119, 16, 16, 6, 6},
        {0x2611B, 16, 16, 6, 6},
        // Small composite controls, the drop-down menu and the skill lists.
        {9131, 128, 32, 16, 16},     // skill figure icons, 16 x 16
        {108147, 32, 16, 13, 13},    // bullets, 13 x 13
        {143760, 32, 4, 32, 1},      // divider lines, one per row
        {152636, 32, 32, 32, 32},    // skill menu item highlight
        // The commanders' behaviour and target buttons (32 x 32 cells).
        {265563, 128, 64, 32, 32},
        {265564, 128, 32, 32, 32},
        {283999, 128, 64, 32, 32},
        {164397, 64, 64, 16, 16},    // animated selection rings, and the card carousel's shine
        {277156, 256, 128, 24, 24},  // skill menu icons, 24 x 24
        {293022, 64, 64, 24, 24},    // skill menu item backgrounds, 24 x 24
        {294789, 32, 16, 6, 16},     // ornamental divider
        {329728, 32, 4, 32, 1},      // alternative divider lines
        // Progress bars, the loading screen and the network status icon.
        {31522, 32, 16, 10, 16},      // rate arrows: left, right
        {198581, 16, 16, 4, 16},      // fill bar: base, marker (columns in four bands), border
        {198582, 16, 16, 4, 16},
        {198583, 16, 16, 6, 6, 2},
        {205419, 256, 16, 16, 16},    // action bar skins, 16-column bands
        {205420, 256, 16, 16, 16},
        {205421, 256, 16, 16, 16},
        {205422, 256, 16, 16, 16},
        {205423, 32, 32, 11, 11, 2},     // action flash 0, border, flash 1
        {205424, 32, 32, 11, 11, 2},
        {205425, 32, 32, 11, 11, 2},
        {205426, 16, 16, 4, 16},      // stat bar skins and the team-colour source
        {205427, 16, 16, 4, 16},
        {205428, 16, 16, 4, 16},
        {205429, 16, 16, 4, 16},
        {205430, 16, 16, 4, 16},
        {205431, 16, 16, 4, 16},
        {205432, 16, 16, 4, 16},
        {205433, 16, 16, 4, 16},
        {205434, 16, 16, 4, 16},
        {205435, 16, 16, 4, 16},
        {205436, 16, 16, 4, 16},
        {205437, 32, 32, 11, 11, 2},     // stat borders: wide, normal
        {205438, 16, 16, 6, 6, 2},
        {205439, 16, 16, 6, 6, 2},       // stat markers
        {205440, 16, 16, 6, 6, 2},
        {205441, 16, 16, 6, 6, 2},
        {205453, 8, 32, 8, 32},       // loading screen's band
        {277147, 64, 16, 16, 16},     // connection quality icons: good, medium, bad
        {8976, 16, 16, 16, 16},       // download picture
        // Card carousel: the cards' frame texture (quarters); the shine running round the chosen card is the
        // animated selection rings' art (164397, above).
        {164307, 64, 64, 32, 32},
        // Character select: the selector's strip, the empty card, the card pictures of the regions, the info
        // panel's background, the paid rename's marks and the offer pictures.
        {200570, 1024, 512, 256, 128},
        {164398, 128, 128, 128, 128},
        {164400, 128, 128, 128, 128}, {164402, 128, 128, 128, 128}, {164404, 128, 128, 128, 128},
        {164406, 128, 128, 128, 128}, {164408, 128, 128, 128, 128}, {164410, 128, 128, 128, 128},
        {164412, 128, 128, 128, 128}, {164414, 128, 128, 128, 128}, {164416, 128, 128, 128, 128},
        {164418, 128, 128, 128, 128}, {164420, 128, 128, 128, 128}, {164422, 128, 128, 128, 128},
        {256670, 128, 128, 128, 128}, {256672, 128, 128, 128, 128}, {256674, 128, 128, 128, 128},
        {256676, 128, 128, 128, 128}, {256678, 128, 128, 128, 128}, {283980, 128, 128, 128, 128},
        {283982, 128, 128, 128, 128}, {283984, 128, 128, 128, 128}, {283986, 128, 128, 128, 128},
        {293931, 128, 128, 128, 128},
        {296984, 128, 128, 64, 64},
        {157942, 64, 64, 32, 32},
        {344384, 256, 256, 128, 128}, {344372, 256, 256, 128, 128}, {344382, 256, 256, 128, 128},
        // Character creation: the sex cards' pictures (small stand-ins of 256 x 512, in quarters), the state
        // markers and the current state's tab, the picker cells' frame and labels, the download
        // strip's slot icons.
        {164465, 64, 128, 32, 64}, {164467, 64, 128, 32, 64},
        {144533, 64, 64, 32, 32},
        {164424, 64, 64, 32, 32},
        {164435, 64, 64, 64, 64, 4},
        {164439, 256, 64, 256, 64},
        {122641, 128, 64, 32, 32},
        // The body page: the height slider's track line (its last 87 pixels the line's end), the page's
        // edge bar and the nine-part marker beside the character.
        {164459, 256, 32, 169, 32},
        {164461, 16, 256, 16, 128},
        {164463, 32, 32, 11, 11},
        // Icons, item images, the colour picker, the mission icon and the tabard overlay.
        {104946, 256, 128, 56, 56, 0, 6}, // skill overlays, five framed ones of 56 x 56
        {107270, 64, 128, 32, 32},    // tabard overlay
        // The merchant window: the craft page's element images (41 of 16 x 16) and skill-point icon, the
        // guild services' icons (14 of 64 x 64), the tabard designer's emblem frames (three of 64 x 64, each
        // with an upper and a lower half of its own colour) and arrow buttons (ten of 21 x 21).
        {174201, 128, 128, 16, 16},
        {174202, 16, 16, 16, 16},
        {175137, 256, 256, 64, 64},
        {61201, 256, 64, 64, 32},
        {111776, 128, 64, 21, 21},
        {0x1A30E, 128, 64, 20, 20},   // count digits and marker A, 20 x 20
        {0x1A678, 128, 128, 52, 64},  // item backgrounds, 52 x 64
        {0x1A67A, 128, 128, 52, 64, 0, 6}, // item overlays, 52 x 64, framed
        {0x22EB7, 128, 128, 24, 24},  // hotkey digits, 24 x 24
        {0x2AC13, 128, 32, 32, 32, 0, 0, 3, 0x7}, // colour swatch frames (framed) and grey base
        {0x30462, 64, 64, 64, 64},    // substitute item icon
        {164483, 256, 256, 256, 256}, // icon of map 0
        {0x525EF, 64, 64, 64, 64},    // marker B
        // Options: the outside music library's status icons, four of 64 x 64.
        {153578, 128, 128, 64, 64},
        // The login screens: the logos (by language), the bar art, the rating notice's reason frame and its
        // two images, the message-of-the-day frame, the matrix card's cell.
        {134737, 512, 128, 128, 64},
        {164309, 512, 256, 128, 128},
        {199311, 512, 256, 128, 128},
        {301210, 256, 64, 86, 22},
        {301211, 64, 64, 22, 22, 0, 0, 7, 0x10},
        {301212, 128, 64, 64, 64},
        {192406, 128, 128, 43, 43, 0, 0, 16, 0x10},
        // The account screens: the panels' backgrounds (two art sets) and the creation banner.
        {191398, 256, 256, 128, 128},
        {191400, 256, 256, 128, 128},
        {192400, 512, 64, 128, 64},
        {282827, 32, 32, 11, 11, 2},
        // The store: the logo (the login's), the top bar, the background quad, the panel backgrounds, the five
        // button sets (normal, hover, selected, glow), the decoration, the section header, the tabs' strip, the
        // banner button's two grids, the line picture, the badge, the message panel's images, the hover frame
        // and the banners of the kinds the pictures show (0 to 21 by kind).
        {200563, 256, 8, 64, 8},
        {200556, 128, 128, 64, 64, 0, 8}, // the quad: a ring along each cell, clear inside
        {200558, 128, 128, 64, 64}, {200559, 128, 128, 64, 64},
        {200540, 128, 128, 64, 64}, {200541, 128, 128, 64, 64}, {200542, 128, 128, 64, 64},
        {200543, 128, 128, 64, 64}, {200544, 128, 128, 64, 64},
        {200545, 64, 64, 32, 32},
        {200546, 256, 32, 64, 32},
        {200547, 256, 32, 64, 32},
        {200548, 32, 32, 11, 11, 2}, {200549, 32, 32, 11, 11},
        {200550, 16, 16, 16, 16},
        {200551, 128, 128, 64, 64},
        {200552, 64, 64, 32, 32},
        {200553, 32, 32, 11, 11, 2},
        // The HUD: the skill bar's nine-part art (locked and unlocked, horizontal and vertical), the chat
        // window's state button (closed and open, 40 x 32) and tab, and the skill drag's cursors.
        {143021, 64, 64, 22, 22},
        {143022, 64, 64, 22, 22},
        {143023, 64, 64, 22, 22},
        {143024, 64, 64, 22, 22},
        {143025, 64, 64, 40, 32},
        {143026, 32, 32, 11, 11},
        {9075, 32, 32, 32, 32},
        {89820, 32, 32, 32, 32},
        // The HUD's small controls: the coins (platinum, gold), the status dots (four of 16 x 16), the combo
        // images (three of 16 x 16), the doll's drop hint (nine parts) and the coins' hand cursor.
        {101030, 64, 32, 32, 32},
        {101031, 32, 32, 16, 16},
        {101032, 32, 32, 16, 16},
        {101033, 32, 32, 11, 11},
        {101034, 32, 32, 32, 32},
        // The weapon bar: the slots' background (rest and selected halves, 64 x 64 each) and the key glyphs
        // (5 x 5 cells of the 128 x 128 art, a 24-pixel glyph each).
        {144758, 128, 64, 64, 64},
        {143032, 128, 128, 24, 24},
        // The effect icons: the mission icon's two images, the count icon and the morale icon's up and down.
        {143786, 128, 64, 56, 56},
        {143787, 64, 64, 64, 64},
        {143788, 64, 64, 64, 64},
        {143789, 64, 64, 64, 64},
        // The texts over agents: the name tag's status mark, the party tag's icon, the speech bubble (corners,
        // edges and tail in 16 x 16 cells) and the floating numbers' digits (4 x 4 glyphs each); the status
        // bar's ready marks (four of 32 x 32) and the target display's clear button (three of 16 x 16).
        {379423, 16, 16, 16, 16},
        {9125, 16, 16, 16, 16},
        {144538, 64, 64, 16, 16},
        {265565, 64, 64, 16, 16},
        {265566, 64, 64, 16, 16},
        {265567, 64, 64, 16, 16},
        {265568, 64, 64, 16, 16},
        {265569, 64, 64, 16, 16},
        {301080, 128, 32, 32, 32},
        {293019, 64, 16, 16, 16},
        // The start menu: the popup's nine-part background and the separator, the bar's four 128 x 27 images,
        // the item icons (72 of 24 x 24: four per item) and the popup icons' hand cursor.
        {143778, 128, 128, 32, 32},
        {143779, 128, 128, 32, 32},
        {143780, 128, 128, 128, 27},
        {143781, 256, 256, 24, 24},
        {134684, 32, 32, 32, 32},
        // The score boxes' icons: 18 of 52 x 52 in two rows of nine.
        {146500, 512, 128, 52, 52},
        // The inventory: the slot backgrounds (20 of 52 x 64 in the 260 x 256 left part of two sheets), the trash, the storage tabs' icons
        // (18 of 32 x 32), the element icons (bright and dim, 16 x 16), the materials picture, the bag grid,
        // the drag cursors, the visibility icons (8 of 24 x 24), the equipment pane's two backgrounds and the
        // identification, dye, use and upgrade cursors.
        {380101, 512, 256, 52, 64},
        {380102, 512, 256, 52, 64},
        {380103, 32, 32, 32, 32},
        {380104, 256, 256, 32, 32},
        {380105, 128, 128, 16, 16},
        {380106, 64, 64, 64, 64},
        {380107, 64, 64, 32, 32},
        {380108, 32, 32, 32, 32},
        {380109, 32, 32, 32, 32},
        {380110, 32, 32, 32, 32},
        {380111, 32, 32, 32, 32},
        {380112, 32, 32, 32, 32},
        {380113, 128, 64, 24, 24},
        {380114, 128, 128, 16, 16},
        {380115, 256, 256, 64, 64},
        {380116, 256, 256, 64, 64},
        {380117, 32, 32, 32, 32},
        {380118, 32, 32, 32, 32},
        {380119, 32, 32, 32, 32},
        {380120, 32, 32, 32, 32},
        // The skills page's view toggle: four 64 x 16 faces.
        {277152, 64, 64, 64, 16},
    };
    // The store's banners by kind: small stand-ins of the 1024 x 256 pictures, in quarters.
    for (u32 kind = 0; kind <= 21; ++kind) art.push_back({200600 + kind, 256, 64, 128, 32});
    // The store's item pictures: each row's tile picture (its first file) and details picture, small stand-ins
    // in quarters (the tile shows a part of its picture by fractions, so the size does not matter).
    {
        std::set<u32> pictures;
        for (u32 item = 0; item < STORE_ITEMS; ++item) {
            const ConstStoreItem *row = ConstStoreGet(item);
            for (u32 id : {row->files[0], row->files[3]})
                if (id) pictures.insert(id);
        }
        for (u32 id : pictures) art.push_back({id, 32, 32, 16, 16});
    }
    // Loading art of the map regions: small stand-ins of the 1024 x 512 pictures, in quarters.
    for (u32 id : {134761u, 134767u, 134771u, 134773u, 134769u, 134763u, 134775u, 134765u, 164522u, 164516u,
                   164520u, 164518u, 205497u, 205495u, 205491u, 205493u, 205499u, 283969u, 283975u, 283971u,
                   283973u, 293929u, 337363u, 337357u, 337361u, 337359u, 369352u})
        art.push_back({id, 256, 128, 128, 64});
    // The books: papers, spine, slot, fold shadows and page corner, the tabs (three 64 x 36 images each), the
    // icons (fifteen 32 x 32), the scroll parts, the album's backgrounds, the covers and every page's picture.
    for (const UiContentArt &a : std::vector<UiContentArt>{
             {332762, 256, 512, 128, 128}, {329763, 128, 512, 64, 128}, {335309, 64, 64, 32, 32},
             {329742, 256, 512, 128, 128}, {329744, 256, 512, 128, 128}, {329765, 128, 128, 64, 64},
             {329746, 256, 512, 128, 128}, {329768, 512, 512, 128, 128}, {332766, 128, 512, 64, 128},
             {332768, 128, 512, 64, 128},  {332770, 64, 64, 32, 32},    {329767, 64, 128, 64, 36},
             {332772, 64, 128, 64, 36},    {329741, 256, 64, 32, 32},   {329770, 64, 16, 16, 16},
             {329771, 16, 16, 16, 16},     {329772, 16, 16, 16, 16},    {332773, 256, 512, 128, 128},
             {332775, 64, 64, 32, 32}})
        art.push_back(a);
    // (A synthetic picture id that another art file holds already keeps that art.)
    auto addPicture = [&art](u32 fileId, u32 side) {
        for (const UiContentArt &a : art)
            if (a.fileId == fileId) return;
        art.push_back({fileId, side, side, side / 2, side / 2});
    };
    for (u32 book = 0; book < ITEM_BOOKS; ++book) {
        const ConstItemBook &row = *ConstItemGetBook(book);
        if (row.coverFileId) addPicture(row.coverFileId, 128);
        for (const ConstItemPageDef *page = row.pageStart; page < row.pageTerm; ++page)
            if (page->fileId && !(page->flags & CONST_PAGE_FLAG_COMPOSITE)) addPicture(page->fileId, 64);
    }
    // The icons of the skill the skill image's pictures show (cut into 16 x 16 cells).
    const ConstSkill *skill = ConstSkillGet(UiContentSkillImageSkill());
    art.push_back({skill->icon, 64, 64, 16, 16});
    if (skill->icon2) art.push_back({skill->icon2, 64, 64, 16, 16});
    // The icon of skill 1, which the skill-icon drawing shows.
    if (ConstSkillGetIconFile(1) != skill->icon && ConstSkillGetIconFile(1) != skill->icon2)
        art.push_back({ConstSkillGetIconFile(1), 64, 64, 32, 32});
    std::sort(art.begin(), art.end(), [](const UiContentArt &a, const UiContentArt &b) { return a.fileId < b.fileId; });
    return art;
}();

// Our wording. A text's parameters: %num1%.. numbers, %str1%.. texts.
const std::map<u32, std::u16string> s_texts = [] {
    std::map<u32, std::u16string> t = {
        {7, u"\n\n"},
        {8, u"%str1%"},
        {17, u"Please choose a server region of your own territory."},
        {23, u"OK"},
        {24, u"Cancel"},
        // The tournament window and the feat board.
        {63120, u"Automated Tournaments"},
        {59773, u"Tournaments"},
        {59774, u"View"},
        {61756, u"%str1% (%str2%)"},
        {65453, u"Registered"},
        {63452, u"Extra rounds: %num1%"},
        {69946, u"Tickets: %num1% %str1%"},
        {59856, u"Guild tournament, %num1% to %num2% players"},
        {61748, u"Alliance tournament, %num1% to %num2% players"},
        {62465, u"Status: %str1%"},
        {59861, u"Opens %str1% on %str2%, closes %str3%"},
        {59862, u"Registration until %str1% on %str2%"},
        {73510, u"Playing %str1%"},
        {73511, u"Deciding %str1%"},
        {59879, u"Finished"},
        {88057, u"%str1%, %str2% and %str3%"},
        {59860, u"Closed"},
        {59858, u"Registration is open"},
        {73505, u"Now: %str1%"},
        {63059, u"Bracket %num1%"},
        {63060, u"Bracket %num1% (yours)"},
        {63454, u"Pool %num1%"},
        {64051, u"Pairs"},
        {64053, u"Arrival order"},
        {64052, u"Listed in pairs"},
        {64054, u"Listed by arrival"},
        {61758, u"No party has registered yet."},
        {61759, u"No parties in this bracket."},
        {73507, u"Playing"},
        {73508, u"All parties"},
        {73509, u"Out of the running"},
        {2654, u"%str1% [%str2%]"},
        {61757, u"%num1%. %str1%"},
        {64873, u"- %str1%"},
        {63455, u"-"},
        {59857, u"%num1%-%num2%-%num3%"},
        {59855, u"%num1%:%str1%"},
        {59851, u"#"},
        {59849, u"Alliance"},
        {59850, u"Guild"},
        {59853, u"Score"},
        {59852, u"Record"},
        {61754, u"State"},
        {61760, u"Waiting"},
        {61761, u"Playing"},
        {61762, u"Won"},
        {61763, u"Lost"},
        {63121, u"Done"},
        {31715, u"Daily"},
        {31843, u"Weekly"},
        {58890, u"All time"},
        {32232, u"Best teams today"},
        {32233, u"Best teams this week"},
        {58891, u"Best teams ever"},
        {27505, u"%num1%."},
        {34034, u"%str1%: %str2% with %num1%"},
        // The NPC window, the notices, the performance line and the appearance windows.
        {1115, u"Batches %num1%  Triangles %num2%  Net %num3% B/s"},
        {1154, u"Item unlocked"},
        {1155, u"Mission unlocked"},
        {1156, u"Skill unlocked"},
        {1157, u"You unlocked the item %str1%."},
        {1158, u"You unlocked the mission %str1%."},
        {1159, u"You unlocked the skill %str1%."},
        {55785, u"Hero unlocked"},
        {55786, u"You unlocked the hero %str1%."},
        {56283, u"Apply"},
        {56399, u"Dye"},
        {56400, u"Plain dyes and mixed dyes cannot be combined."},
        {56450, u"Place a dye in a slot."},
        {56451, u"Drop the item to dye onto the figure."},
        {56452, u"The item already has these colours."},
        {56453, u"Mixing a colour with itself changes nothing."},
        {84433, u"Stylist"},
        {84434, u"Hair Style"},
        {84435, u"Hair Colour"},
        {84436, u"Face"},
        {84437, u"Skin Colour"},
        {84438, u"Size"},
        {84439, u"Change Sex"},
        {84440, u"Show Helm"},
        {87540, u"Makeover credits: %num1%   Extreme makeover credits: %num2%"},
        {87541, u"This change uses one makeover credit."},
        {87542, u"This change uses one extreme makeover credit."},
        {87543, u"Use one makeover credit for this change?"},
        {87544, u"Use one extreme makeover credit for this change?"},
        {87739, u"You have no makeover credits."},
        {87740, u"Apply"},
        {87741, u"You have no credit for this change."},
        {93646, u"Type the name %str1% to dismiss this mercenary."},
        {93650, u"Register"},
        {93651, u"Dismiss"},
        {93655, u"Mercenaries"},
        {93733, u"This character already serves as a mercenary."},
        {93734, u"Register this character as a mercenary."},
        {93735, u"Chatter: quiet"},
        {93751, u"Chatter: curt"},
        {93767, u"Chatter: calm"},
        {93783, u"Chatter: cheerful"},
        {93799, u"Chatter: gruff"},
        {93815, u"Chatter: bold"},
        {93831, u"Chatter: wry"},
        {93847, u"Chatter: stern"},
        {93863, u"Chatter: eager"},
        {93879, u"Chatter: dry"},
        {93895, u"Chatter: grim"},
        {93911, u"Chatter: lively"},
        {93927, u"Chatter: gentle"},
        {93943, u"Chatter: proud"},
        // The friends window and its rename dialog, the vote, the announcement, the commanders.
        {444, u"Cancel"},
        {445, u"OK"},
        {486, u"Friends Online"},
        {487, u"Friends Offline"},
        {488, u"Ignored"},
        {489, u"%str1% (%str2%)"},
        {490, u"Status:"},
        {491, u"Away"},
        {492, u"Busy"},
        {493, u"Offline"},
        {494, u"Online"},
        {495, u"(away)"},
        {496, u"(busy)"},
        {497, u"Add a friend"},
        {498, u"Ignore a player"},
        {823, u"Announcement"},
        {1343, u"Friends"},
        {59771, u"Recent"},
        {59772, u"Favourites"},
        {87531, u"Name:"},
        {87532, u"New name:"},
        {77607, u"Vote against %str1% because of:"},
        {77608, u"Cheating"},
        {77609, u"The player uses a program that plays for them or changes the game."},
        {77610, u"Harassment"},
        {77611, u"The player keeps harassing others."},
        {77612, u"This reason cannot be chosen here."},
        {77613, u"Inactivity"},
        {77614, u"The player does not take part in the game."},
        {77615, u"Leeching"},
        {77616, u"The player takes rewards without taking part."},
        {77617, u"Sabotage"},
        {77618, u"The player works against the own team."},
        {83740, u"Offensive language"},
        {83741, u"The player uses offensive language."},
        {44155, u"%str1% %str2%"},
        {50497, u"%num1%: %str1% %str2%"},
        {44156, u"Fight"},
        {44157, u"Guard"},
        {44158, u"Avoid combat"},
        {56285, u"%str1% attacks %str2%"},
        {56286, u"%str1% keeps to %str2%"},
        {56287, u"%str1%: choose a target"},
        {56288, u"%str1% fights only in explorable areas"},
        {57912, u"%str1% drops %str2%"},
        {58775, u"Guard"},
        {58776, u"Avoid combat"},
        {63271, u"Pet %num1%: %str1%"},
        {27, u"Back"},
        {28, u"Next"},
        {25, u"Yes"},
        {26, u"No"},
        {1130, u"%str1%:%str2%"},
        // The start menu: the bar's caption and the item names.
        {842, u"Menu"}, {843, u"All Bags"}, {844, u"Attributes"}, {35893, u"Skills"}, {78943, u"Decks"},
        {846, u"Interface"}, {847, u"Friends"}, {848, u"Guild"}, {69098, u"Help"}, {849, u"Inventory"},
        {850, u"World Map"}, {851, u"Mission Map"}, {852, u"Observe"}, {853, u"Stop Observing"},
        {854, u"Log Out"}, {855, u"Party"}, {47732, u"Party Search"}, {856, u"Quest Log"},
        {1151, u"Score Chart"},
        // The amount dialogs and the character actions.
        {806, u"Drop"}, {807, u"How many do you want to drop?"}, {808, u"Drop"},
        {809, u"How much gold do you want to drop?"}, {962, u"Max (%num1%)"}, {963, u"Max (%str1%)"},
        {32942, u"Move"}, {32945, u"How many do you want to move?"},
        {443, u"Whisper %str1%"}, {439, u"Invite %str1%"}, {440, u"Add %str1% as a friend"},
        {441, u"Ignore %str1%"}, {442, u"Remove %str1%"}, {445, u"Visit %str1%'s guild hall"},
        // The merchant window: tab captions, the buy and sell pages, the quantity, the refusals.
        {964, u"Buy"},
        {965, u"Select an item to buy."},
        {967, u"Exit"},
        {968, u"Collect"},
        {972, u"Craft"},
        {977, u"Customize"},
        {1038, u"Learn Skills"},
        {1041, u"%str1% (empty)"},
        {1042, u"Equipped Items"},
        {1043, u"Gold:"},
        {1044, u"x%num1%"},
        {1045, u"Sell"},
        {1046, u"Select an item to sell."},
        {1049, u"Trader Buy"},
        {1056, u"Trader Sell"},
        {1071, u"Unlock Items"},
        {1077, u"Unlock Skills"},
        {36206, u"Unlock Heroes"},
        {36303, u"Really sell %str1%?"},
        {1083, u"You do not have enough gold."},
        {973, u"Needs %str1%."},
        {974, u"Needs %str1%: %num1% missing."},
        {975, u"Select an item to craft."},
        {976, u"That needs more than 16 stacks of material. Combine your stacks first."},
        {2506, u"%num1% %str1%"},
        {69952, u"skill points"},
        {1084, u"The transaction could not be completed."},
        {1085, u"Your inventory is full."},
        {1033, u"That guild name is taken."},
        {58770, u"That name is taken."},
        {58771, u"The merchant is busy."},
        {1039, u"Learn"},
        {1047, u"Cost: %str1%"},
        {2507, u"%num1% skill point"},
        {1065, u"%num1% x %str1%"},
        {1066, u"Unlock credits: %str1%"},
        {1067, u"%str1% and %str2%"},
        {1068, u"%str1%, %str2%"},
        {1069, u"%str1% and %str2%"},
        {1070, u"Reward points: %num1%"},
        {1072, u"Unlock"},
        {1073, u"Pick an item type to see its upgrades."},
        {1074, u"%num1% %str1% credit"},
        {1075, u"%num1% reward points"},
        {1076, u"Unlocked"},
        {1078, u"Unlock"},
        {1079, u"Pick a profession to see its skills."},
        {1080, u"%num1% %str1% credit"},
        {1081, u"%num1% reward points"},
        {35046, u"Unlock"},
        {54516, u"Cost: %num1% reward points"},
        {54517, u"Unlock heroes for your account."},
        {54559, u"%str1% is unlocked."},
        {56262, u"%str1% (%str2%)"},
        {58900, u"%str1%/%str2% skills"},
        {58901, u"%str1% skills"},
        {58902, u"%str1% skills"},
        // The party panels: the window's titles, the formation, the buttons, the battle guide and redirect.
        {1207, u"Party"},
        {52068, u"Party (%num1%/%num2%)"},
        {1209, u"Kick"},
        {1211, u"Cancel Invitation"},
        {1212, u"Leave Party"},
        {1214, u"Tournament Formation"},
        {1219, u"Accept"},
        {1220, u"Decline"},
        {1221, u"%num1%"},
        {1223, u"%str1% asks for at least %num1% members; your party has %num2%. Enter anyway?"},
        {1224, u"Your party may be redirected."},
        {1225, u"Your leader may redirect the party."},
        {1226, u"Redirect"},
        // The observer panels: the party window's open button, the minion roster's groups, the match
        // browser, its list, card and auto switch, the HUD toggles; the groups' category and game-type names.
        {1234, u"Open this party in a window of its own"},
        {88052, u"Minions"},
        {94075, u"Spirits"},
        {743, u"Observer"},
        {827, u"Observe"},
        {828, u"Automatic camera"},
        {829, u"Running for %str1%"},
        {831, u"Games you can observe"},
        {832, u"No games can be observed right now."},
        {833, u"vs."},
        {834, u"(no team)"},
        {835, u"%str1% vs. %str2%"},
        {2670, u"Game type %num1%"},
        {1635, u"%num1% %str1%"},
        {1636, u"seconds"},
        {1637, u"minutes"},
        {1638, u"hours"},
        {1639, u"days"},
        {1640, u"weeks"},
        {1641, u"months"},
        {1642, u"years"},
        {50511, u"Switching in"},
        {50512, u"Switch games automatically"},
        {2663, u"Special Events"},
        {2664, u"Guild Battles"},
        {2665, u"Heroes' Ascent"},
        {2666, u"Team Arenas"},
        {2667, u"Random Arenas"},
        {2668, u"Codex Arena"},
        {2669, u"Hero Battles"},
        {65454, u"Alliance Battles"},
        {69103, u"Competitive Missions"},
        {69104, u"Tournaments"},
        {2684, u"Championship"},
        {2685, u"Invitational"},
        {2697, u"Exhibition"},
        {2698, u"Practice"},
        // The build templates: the storage menu's entries, the type names.
        {59953, u"Template Code"},
        {54455, u"Load"},
        {54456, u"Manage"},
        {54457, u"Save"},
        {54246, u"Skill Template"},
        {54245, u"Equipment Template"},
        // The party's ready menu.
        {65933, u"Ready"},
        {68603, u"Not ready"},
        // The template dialogs: the list, the summary, load, save, manage, rename and code.
        {9, u", "},
        {767, u"%str1%/%str2%"},
        {44160, u"%str1%'s skills"},
        {47348, u"%str1% %num1%"},
        {47349, u"This template could not be decoded."},
        {47350, u"This template could not be loaded."},
        {47351, u"This template's file could not be read."},
        {47352, u"You have not unlocked %str1% as your secondary profession."},
        {47356, u"This %str1% template does not fit %str3%, a %str2%."},
        {50491, u"Load"},
        {50492, u"Save"},
        {50524, u"%str2% %str3% loaded for %str1%."},
        {50529, u"%str1% saved as %str2%."},
        {50801, u"Name:"},
        {54096, u"%str2% %str3% could not be decoded for %str1%."},
        {54097, u"%str2% %str3% could not be read for %str1%."},
        {54098, u"%str2% %str3% could not be loaded for %str1%."},
        {54099, u"%str1% has left the party."},
        {54100, u"%str1% %str2% could not be deleted from disk."},
        {54101, u"%str1% %str2% could not be deleted."},
        {54102, u"%str1% %str2% deleted."},
        {54103, u"%str1% %str2% could not be written."},
        {54104, u"%str1% %str2% is not a name a template can have."},
        {54202, u"Delete"},
        {54205, u"Equipment Templates"},
        {54206, u"Skill Templates"},
        {55528, u"%str1% has left the party before the equipment arrived."},
        {58903, u"%str1%'s equipment"},
        {58904, u"%str1%'s build"},
        {59046, u"Refresh"},
        {59775, u"Open Folder"},
        {59954, u"Insert Link"},
        {59955, u"%str1%'s equipment"},
        {59956, u"Code:"},
        {63266, u"Rename"},
        {63267, u"New name:"},
        {63268, u"Rename %str1%"},
        {63269, u"%str1% %str2% renamed to %str3%."},
        {63270, u"%str1% %str2% could not be renamed."},
        // The party search window, its pages, listings and tooltips.
        {40, u"Close"},
        {1222, u"%str1% %str2%"},
        {52266, u"Party Search"},
        {52135, u"Parties looking for members"},
        {57829, u"Show all languages"},
        {53637, u"List my party"},
        {57765, u"Add Henchman"},
        {57768, u"Add Hero"},
        {39926, u"Whisper"},
        {77606, u"Vote"},
        {52140, u"Parties"},
        {52139, u"Heroes"},
        {52138, u"Henchmen"},
        {57316, u"Describe your party"},
        {57782, u"Hunting"},
        {57784, u"Missions"},
        {57785, u"Quests"},
        {57786, u"Trade"},
        {57833, u"Guild"},
        {57317, u"%str1%'s party: %str2%"},
        {57764, u"%str1%'s party is listed"},
        {57318, u"Your party is led by %str1%"},
        {57769, u"Your heroes"},
        {57766, u"Henchmen of this outpost"},
        {57767, u"Only %str1% may add henchmen"},
        {47766, u"Leader"},
        {47767, u"Size"},
        {47768, u"District"},
        {47769, u"Description"},
        {57884, u"%str1% (%num1%)"},
        {57885, u"%str1% (%num1% of %num2%)"},
        {57760, u"In party"},
        {52271, u"%num1%/%num2%"},
        {52272, u"%num1%/%num2% full"},
        {52273, u"%num1%/%num2% over"},
        {57787, u"%num1% of %num2%, %num3% away"},
        {57789, u"%num1% of %num2%, %num3% away, full"},
        {57791, u"%num1% of %num2%, %num3% away, over"},
        {57788, u"%num1%+%num3%/%num2%"},
        {57790, u"%num1%+%num3%/%num2% full"},
        {57792, u"%num1%+%num3%/%num2% over"},
        {57778, u"Size: %str1%"},
        {57762, u"%str1% %num1%"},
        {52270, u"District %num1%"},
        {57761, u"%str1% %num1% (other)"},
        {52269, u"District %num1% (other)"},
        {57776, u"District: %str1%"},
        {64898, u"Hard mode %str1%"},
        {64057, u"Hard mode %str1%"},
        {64056, u"Hard mode only %str1%"},
        {57775, u"\"%str1%\""},
        {57772, u"You and %str1% asked each other"},
        {57770, u"%str1% asks to join"},
        {57771, u"You asked %str1%"},
        {31436, u"Start"},
        {31437, u"Enter Mission"},
        // The skills window (deck builder): its titles, profession list, attribute points, the skills page's
        // tips and the bar strip's lines; the texts a hero's profession is concatenated with (its gender).
        {10, u""},
        {11, u""},
        {35886, u"Skills and Attributes"},
        {78942, u"Deck"},
        {51772, u"%str1%: %str2%"},
        {44161, u"Secondary profession"},
        {44162, u"%str1%/%str2%"},
        {57737, u"Attributes (%num1% of %num2% points left)"},
        {43669, u"Drag skills onto your skill bar. Skills can be changed in outposts only."},
        {78941, u"Your skill bar is your deck here."},
        {43670, u"No skills to show."},
        {82871, u"This map uses a sealed deck."},
        {58889, u"%str1%: %str2%"},
        {58888, u"An empty slot. Drag a skill here in an outpost."},
        {78940, u"An empty slot of the deck."},
        // The skill capture, placement and tome dialogs.
        {860, u"Capture a Skill"},
        {861, u"Bosses nearby:"},
        {863, u"Capture"},
        {864, u"Not now"},
        {865, u"Choose the skill to capture."},
        {866, u"You already know every skill offered."},
        {867, u"No skill is offered."},
        {868, u"%str1%/%str2% skills"},
        {869, u"%str1% skills"},
        {71304, u"%str1% belongs to %str2%, which is not open to this account."},
        {870, u"Place a Skill"},
        {871, u"You have learned this skill."},
        {56176, u"You may use this skill now."},
        {872, u"Choose the slot of your skill bar it goes to."},
        {56177, u"Choose a slot of your skill bar for it."},
        {873, u"You can place it later from the skills window."},
        {874, u"Equip"},
        {56175, u"Use"},
        {875, u"Later"},
        {58763, u"Unlock"},
        {58764, u"Choose a skill to unlock for your account's heroes."},
        {58898, u"Elite %str1% skills"},
        {58899, u"%str1% skills"},
        // The mission choice.
        {836, u"Choose a Mission"},
        {837, u"Foe:"},
        {838, u"Chance"},
        {839, u"Let chance choose the foe."},
        {840, u"Let chance choose one of the missions."},
        {841, u"Chance"},
        {36701, u"Challenge"},
        {39942, u"Leave the party"},
        {51805, u"Only the hero's owner may dismiss it"},
        {51806, u"Only the leader may do that"},
        {51862, u"Pets"},
        {56559, u"Minions"},
        {57810, u"Party Search"},
        {59780, u"Choose a Battle"},
        {59783, u"Join"},
        {59784, u"Enter Tournament"},
        {59871, u"Enter Battle"},
        {63140, u"Name It"},
        {63141, u"Tournament"},
        {59813, u"Name:"},
        {59814, u"Name:"},
        {61767, u"Ready"},
        {61768, u"Ready"},
        {61769, u"Hard Mode"},
        {64897, u"Normal Mode"},
        {61770, u"Guild Battles"},
        {61771, u"Arena Battles"},
        {68602, u"Invite"},
        {59785, u"Random Battle"},
        {59786, u"Fight a random guild."},
        {59787, u"Random Arena"},
        {59788, u"Fight a random team."},
        {59805, u"Named Battle"},
        {59806, u"Challenge a guild by name."},
        {59809, u"Named Arena"},
        {59810, u"Challenge a team by name."},
        {63135, u"Closed Battle"},
        {63136, u"This battle is closed."},
        {63137, u"Closed Arena"},
        {63138, u"This arena is closed."},
        // The account screens: creation, its e-mail panel and rules, editing and the content panel.
        {76, u"Your e-mail address and password"},
        {78, u"Create an account"},
        {160, u"New to Tarnhollow?"},
        {162, u"Create a new account"},
        {447, u"Create"},
        {54, u"Your e-mail address is your account name."},
        {79267, u"You must be old enough to create an account."},
        {31429, u"Choose a password you use nowhere else."},
        {55, u"E-mail address"},
        {56, u"E-mail address again"},
        {57, u"Password again"},
        {52, u"A valid e-mail address"},
        {129, u"Both e-mail addresses match"},
        {297, u"At least %num1% characters"},
        {53, u"Both passwords match"},
        {298, u"Your account has been created."},
        {348, u"Character creation"},
        {136, u"Choose what to change."},
        {137, u"Account name"},
        {138, u"Address"},
        {139, u"Content and keys"},
        {140, u"Password"},
        {149, u"Account"},
        {150, u"Account"},
        {151, u"Account"},
        {153, u"Account"},
        {154, u"Account content"},
        {47370, u"Account content"},
        {41047, u"Changes are made on the account page."},
        {126, u"Campaigns"},
        {127, u"Upgrades and features"},
        {123, u"No campaign"},
        {124, u"No upgrade"},
        {125, u"Only bonus content"},
        {120, u"%num1% x %str1%"},
        {53716, u"Visit the <a=1>store</a>."},
        {59769, u"Visit the <a=1>billing page</a>."},
        {81865, u"Concise"},
        {81866, u"Full"},
        {81867, u"How should skills be described?"},
        {81868, u"%str1%: %str2%"},
        {81869, u"%str1%: %str2%"},
        {42, u"Input method"},
        {50513, u"Hide interface"},
        // Chat lines: the sender's name is anchor 1, what the sender typed follows the quote marker.
        {1643, u"<a=1>%str1%</a>: <quote>%str2%"},
        {1644, u"[GM] <a=1>%str1%</a>: <quote>%str2%"},
        {2067, u"%str1% [%str2%]"},
        {36304, u"[Team] <a=1>%str1%</a>: <quote>%str2%"},
        {57736, u"[!] "},
        {100270, u"<c=%str1%>[%str2%]</c>"},
        {75647, u"Equipment: "},
        {75648, u"Skills: "},
        // The chat window: title, hints and tips, the filters and the tabs.
        {845, u"Chat"},
        {730, u"Name"},
        {729, u"Whisper"},
        {728, u"Press Enter to talk to the players near you."},
        {714, u"Some characters are not allowed here."},
        {715, u"Some characters are not known."},
        {63457, u"The text does not fit into the chat line."},
        {716, u"Emotes"},
        {717, u"Guild"},
        {718, u"All"},
        {719, u"Observers"},
        {720, u"Team"},
        {721, u"Trade"},
        {27504, u"Alliance"},
        {722, u"All"},
        {723, u"Guild"},
        {724, u"Observers"},
        {725, u"Team"},
        {726, u"Trade"},
        {727, u"Whisper"},
        {16194, u"Alliance"},
        // Money, the professions and level beside a name, and the world actions' menu.
        {765, u"Gold"},
        {766, u"Platinum"},
        {31685, u"Gold"},
        {705, u"Level %num1%"},
        {825, u"%str1% %num1%"},
        {826, u"%str1%/%str2% %num1%"},
        {2049, u"X"},
        {2050, u"W"},
        {2051, u"R"},
        {2052, u"Mo"},
        {2053, u"N"},
        {2054, u"Me"},
        {38887, u"Attack"},
        {38888, u"Call target"},
        {38889, u"No actions"},
        {38890, u"Talk"},
        {38891, u"Go to"},
        {38892, u"Interact"},
        {38893, u"Pick up"},
        {38894, u"Show info"},
        {38895, u"Use"},
        // The skill bar and the skill tooltip.
        {745, u"Skill bar"},
        {72196, u"%str1% left the skill bar: at most %num1% such skills."},
        {54515, u"Hold %str1% and click to stop this hero using the skill."},
        {56680, u"Hold %str1% and click to let this hero use the skill."},
        // The damage monitor, the level bar and the mission's progress bars.
        {51742, u"Damage monitor"},
        {55319, u"x%num1%"},
        {739, u"Level progress"},
        {821, u"Level %num1%"},
        {822, u"Spend your attribute points"},
        {742, u"Mission progress"},
        {704, u"(no one)"},
        {752, u"Weapon sets"},
        // The mission status panel.
        {59866, u"Mission status"},
        {59834, u"Waiting for %str1% to enter."},
        {31895, u"%str1%:%str2%:%str3%"},
        {31896, u"%str2%:%str3%"},
        {1210, u"Formation"},
        {63139, u"Battle"},
        {1114, u"Maintained by you"},
        {31476, u"You have been playing for %str1%."},
        {31477, u"You have been playing for %str1%. Please take a break."},
        // Web pages and promotions.
        {68604, u"This opens a web page in your browser. Do you want to go on?"},
        {68605, u"Do not ask again"},
        {69099, u"Wiki pages are written by players, not by us."},
        {87737, u"A new promotion is waiting for you. Do you want to see it?"},
        // Territories.
        {2575, u"International"},
        {2576, u"America"},
        {2577, u"China"},
        {2578, u"Europe"},
        {2579, u"Japan"},
        {2580, u"Korea"},
        {2581, u"Taiwan"},
        // Languages: names and short names.
        {2563, u"English"},
        {2564, u"Korean"},
        {2565, u"French"},
        {2566, u"German"},
        {2567, u"Italian"},
        {2568, u"Spanish"},
        {2569, u"Traditional Chinese"},
        {2570, u"Simplified Chinese"},
        {57795, u"Japanese"},
        {44179, u"Polish"},
        {58781, u"Russian"},
        {2572, u"Extra"},
        {57796, u"EN"},
        {57797, u"KO"},
        {57798, u"FR"},
        {57799, u"DE"},
        {57800, u"IT"},
        {57801, u"ES"},
        {57802, u"ZH-T"},
        {57803, u"ZH-S"},
        {57804, u"JA"},
        {57805, u"PL"},
        {58782, u"RU"},
        {57806, u"XX"},
        // Error frames: the code, the servers.
        {1240, u"%str1%\n\n(Error %str2%)"},
        {1241, u"%str1%\nServer: %str2%"},
        {38864, u"%str1%\nServer: %str2%\nLast attempt: %str3%"},
        {1295, u"This account belongs to the %str1% territory. %str2%"},
        {1296, u"This account belongs to the %str1% territory (server %str2%). %str3%"},
        // Error texts by code.
        {1243, u"The account is not yet activated."},
        {1244, u"The account has expired."},
        {1245, u"The account was closed."},
        {1246, u"Do you want to go on anyway?"},
        {1247, u"The account is locked."},
        {1248, u"This key has already been used."},
        {1249, u"This key is not valid."},
        {1250, u"The key does not match this account."},
        {1251, u"This key cannot be used here."},
        {1252, u"The e-mail address could not be changed."},
        {1253, u"The server cannot be reached. Please check your network connection."},
        {1254, u"The server is busy. Please try again later."},
        {1255, u"The server is full. Please try again later."},
        {1256, u"The server is closed for maintenance."},
        {1257, u"The connection to the server was lost."},
        {1258, u"The game server cannot be reached."},
        {1259, u"The character is in use."},
        {1260, u"The character cannot be played now."},
        {1261, u"The password is wrong."},
        {1262, u"The request failed. Please try again."},
        {1263, u"That name is already taken."},
        {1264, u"No server address is known."},
        {1265, u"The name is not allowed."},
        {1266, u"There is no room for another character."},
        {1267, u"The character was not found."},
        {1268, u"The character is busy."},
        {1269, u"The password could not be reset."},
        {1270, u"The e-mail address %str1% is already in use."},
        {1271, u"This account is suspended."},
        {1272, u"An unknown error occurred."},
        {1273, u"The name %str1% is already taken."},
        {1274, u"The name %str1% is not allowed."},
        {1275, u"The name %str1% is not valid."},
        {1277, u"No account is known for %str1%."},
        {1278, u"The e-mail address %str1% is not valid."},
        {1279, u"The client is out of date. Please restart the game."},
        {1280, u"The account is already logged in."},
        {1281, u"The district is full."},
        {1282, u"The map cannot be entered."},
        {1283, u"Too many attempts. Please wait a while."},
        {1284, u"The party is full."},
        {1288, u"The guild was not found."},
        {1289, u"The district is not available."},
        {1290, u"The district is not available for this character."},
        {1291, u"The map is not available."},
        {1297, u"This content is not unlocked on the account."},
        {1298, u"This content is not available in your territory."},
        {1299, u"The friend list is full."},
        {1300, u"The player was not found."},
        {1302, u"The trial period has ended."},
        {1305, u"The game is not available now."},
        {1306, u"The account needs a parent's approval."},
        {31412, u"the account's security settings"},
        {31413, u"Please check %str1%."},
        {41983, u"The mission cannot be started now."},
        {47358, u"The item cannot be bought now."},
        {59815, u"The key has not been activated yet."},
        {61773, u"The guild hall is not available."},
        {81475, u"The account is being moved."},
        {81862, u"the support pages"},
        {81864, u"the account pages"},
        {81871, u"The account has been closed."},
        {81872, u"This account needs attention. Please see %str1%."},
        {81873, u"The account must be verified. Please see %str1%."},
        {82873, u"The account needs a new password."},
        {88054, u"The name %str1% is reserved."},
        {87738, u"The name %str1% cannot be bought."},
        {89055, u"Please answer the security question."},
        {99707, u"The login service is not available."},
        {99708, u"No account is linked to %str1%."},
        // Store errors.
        {40825, u"The store is not available now."},
        {41252, u"The purchase could not be completed."},
        // Bans: permanent, then for %num1% hours.
        {1307, u"This account is closed for cheating."},
        {1308, u"This account is closed for abuse of other players."},
        {1309, u"This account is closed for trading game items for money."},
        {1310, u"This account is closed."},
        {1311, u"This account is closed for breaking the names rules."},
        {1312, u"This account is closed for exploiting faults of the game."},
        {1313, u"This account is closed for fraud."},
        {1314, u"This account is closed for sharing the account."},
        {1315, u"This account is closed for botting."},
        {81870, u"This account is closed for spam."},
        {81874, u"This account is closed at the owner's request."},
        {81875, u"This account is closed for a payment dispute."},
        {88053, u"This account is closed pending review."},
        {1316, u"This account is suspended for cheating for %num1% hours."},
        {1317, u"This account is suspended for abuse of other players for %num1% hours."},
        {1318, u"This account is suspended for trading game items for money for %num1% hours."},
        {1319, u"This account is suspended for %num1% hours."},
        {1320, u"This account is suspended for unsportsmanlike play for %num1% hours."},
        {1321, u"This account is suspended for chat abuse for %num1% hours."},
        {1322, u"This account is suspended for botting for %num1% hours."},
        {1323, u"This account is suspended for %num1% hours."},
        {1324, u"This account is suspended for leaving games for %num1% hours."},
        {1325, u"This account is suspended for spam for %num1% hours."},
        {1326, u"This account is suspended for offensive names for %num1% hours."},
        {1327, u"This account is suspended for harassment for %num1% hours."},
        {1328, u"This account is suspended for breaking the names rules for %num1% hours."},
        {1329, u"This account is suspended for exploiting faults for %num1% hours."},
        {1330, u"This account is suspended for fraud for %num1% hours."},
        {1331, u"This account is suspended for sharing the account for %num1% hours."},
        {1333, u"This account is suspended for scamming for %num1% hours."},
        {1334, u"This account is suspended for advertising for %num1% hours."},
        {79423, u"%str1% (%num1% hours)"},
        {81877, u"This account is suspended for a payment dispute."},
        {85985, u"This account is suspended for review for %num1% hours."},
        // Small composite controls, the skill lists and the skill card.
        {3, u""},
        {4, u"%num1%"},
        // The books.
        {71972, u"Contents"}, {69950, u"Take out page"}, {69949, u"This page is missing."},
        {69948, u"Add the page"}, {72194, u"Drop a loose page here."}, {77603, u"This page can be:"},
        {77031, u"The first volume of the chronicle."}, {77195, u"The second volume of the chronicle."},
        {76972, u"The third volume of the chronicle."}, {77149, u"The fourth volume of the chronicle."},
        {82779, u"The last volume of the chronicle."},
        {762, u"Drop bundle"},
        {5, u"-%num1%"},
        {858, u"-%str1%%"},
        {886, u"No attribute"},
        {888, u"Core skills"},
        {892, u"No cost"},
        {901, u"By attribute"},
        {903, u"Captured"},
        {904, u"Unlocked"},
        {905, u"Adrenaline: %str1% strikes"},
        {906, u"Sacrifice: %str1%"},
        {907, u"Energy: %str1%"},
        {908, u"Recharge: %str1% s"},
        {909, u"Energy upkeep: %str1%"},
        {910, u"Activation: %str1% s"},
        {31485, u"%str1% (%str2%)"},
        {57738, u"All skills"},
        {57739, u"Show every skill"},
        {57740, u"Common skills"},
        {57741, u"Show the common skills"},
        {57742, u"Rare skills"},
        {57743, u"Show the rare skills"},
        {57747, u"On"},
        {57748, u"Turn it on"},
        {57749, u"Off"},
        {57750, u"Turn it off"},
        {57751, u"Details"},
        {57752, u"Show rows with the figures"},
        {57753, u"Large icons"},
        {57754, u"Show large icons"},
        {57755, u"Small icons"},
        {57756, u"Show small icons"},
        {57811, u"Group by attribute"},
        {57812, u"By campaign"},
        {57813, u"Group by campaign"},
        {57814, u"By cost"},
        {57815, u"Group by cost"},
        {57816, u"By profession"},
        {57817, u"Group by profession"},
        {57818, u"Common"},
        {57819, u"Other professions"},
        {57820, u"Primary profession"},
        {57821, u"%str1%"},
        {57822, u"Secondary profession"},
        {57823, u"By recharge"},
        {57824, u"Group by recharge time"},
        {57825, u"By type"},
        {57826, u"Group by skill type"},
        {57827, u"By activation"},
        {57828, u"Group by activation time"},
        {58762, u"Not available here"},
        {58915, u"%num1% strikes"},
        {58916, u"%num1% energy"},
        {58917, u"No recharge"},
        {58918, u"Special recharge"},
        {58919, u"%num1% s recharge"},
        {58920, u"Instant"},
        {58921, u"%str1% s activation"},
        {59833, u"%str1% (%num1%)"},
        {59867, u"By rank"},
        {59868, u"Elite skills first"},
        {59869, u"Elite"},
        {59870, u"Not elite"},
        {73188, u"Health sacrifice: %str1%"},
        {89070, u"Deck view"},
        {89071, u"Show the sealed deck"},
        {89072, u"Pool view"},
        {89073, u"Show the skill pool"},
        // Countdown, start alerts and graphs live elsewhere.
        // Skill captions (the number and the empty stand-in are the skill lists' texts 4 and 3, above): a range,
        // the caption with and without a type line, the attribute and title lines, and a few type captions.
        {859, u"%num1%...%num2%"},
        {876, u"%str1%. %str2% %str3%"},
        {877, u"%str1% %str2%"},
        {878, u"(%str1%)"},
        {97702, u"(%str1% rank)"},
        {940, u"Stance"},
        {941, u"Elite Stance"},
        {948, u"Hex Spell"},
        {950, u"Spell"},
        {951, u"Elite Spell"},
        {64891, u"Touch Hex Spell"},
        // The store: prices, the window's buttons and boxes, the start page, tabs and navigation bar.
        {33142, u"$%str1%"},
        {34889, u"%str1% \u20AC"},
        {34891, u"\u00A3%str1%"},
        {78936, u"was <s>%str1%</s>, now %str2%"},
        {33141, u"Store"},
        {37736, u"Place Order"},
        {38536, u"Checkout"},
        {38537, u"Leave the store? The items in your cart will be removed."},
        {38551, u"Leave Store"},
        {40542, u"Prices include sales tax where it applies."},
        {41250, u"Please wait..."},
        {32943, u"Game Content"},
        {32944, u"Account Services"},
        {32947, u"Cart"},
        {40, u"Close"},
        {40824, u"Remove"},
        {34888, u"Quantity"},
        {73491, u"Welcome to the Store"},
        {73492, u"See all"},
        {73493, u"Some items are not available in your region."},
        {73494, u"Featured Content"},
        {73495, u"Account Services"},
        {80950, u"Learn More"},
        {94066, u"New adventures await"},
        {94706, u"Special offer"},
        {78769, u"Upgrade Sale"},
        {78771, u"Half price on upgrades"},
        {88095, u"Storage Sale"},
        {34880, u"Subtotal"},
        {34881, u"Total"},
        {34883, u"Tax"},
        {34885, u"Discount"},
        {34893, u"Credit"},
        // Loading screen, network wait and the network status icon.
        {1, u" "},
        {2, u"\n\n"},
        {342, u"Waiting for the server..."},
        {680, u"Connecting..."},
        {681, u"Downloading: %num1% KB (%num2% KB/s)"},
        {682, u"Downloading: %num1%.%num2% MB (%num3% KB/s)"},
        {683, u"Decompressing..."},
        {684, u"Loading..."},
        {685, u"The download failed."},
        {686, u"Files left: %num1%"},
        {47336, u"%num1% KB"},
        {47337, u"%num1%.%num2% MB"},
        {47338, u"Server: %str1%"},
        {47339, u"Ping: %num1% ms (average %num2% ms)"},
        {47357, u"Frame time: %num1% ms"},
        // Options: graphics pages (the graphics page, its countdown and the advanced panel).
        {30, u"Revert"},
        {1349, u"Graphics"},
        {1350, u"Resolution"},
        {1351, u"Window"},
        {78864, u"Window without border"},
        {100267, u"Full-size window"},
        {1352, u"Full screen %str1%"},
        {1353, u"Refresh rate"},
        {1354, u"%num1% Hz"},
        {1355, u"Default"},
        {1356, u"The display cannot use these settings. The previous ones were restored."},
        {1357, u"Quality"},
        {1358, u"Faster"},
        {1359, u"Better"},
        {1360, u"None"},
        {1361, u"2x"},
        {1362, u"4x"},
        {1363, u"6x"},
        {100268, u"8x"},
        {1364, u"Multisampling"},
        {1365, u"Post-processing effects"},
        {1366, u"Advanced"},
        {1367, u"Auto-detect"},
        {1368, u"Gamma"},
        {1369, u"Vertical sync"},
        {1370, u"Graphics interface: %str1%"},
        {1372, u"Direct3D 9"},
        {1373, u"Keep this display mode?"},
        {1374, u"Keep"},
        {1416, u"%str1%\n\nGoing back in %num1% seconds."},
        {1383, u"Reflections"},
        {1384, u"None"},
        {1385, u"Sky"},
        {1386, u"Terrain and sky"},
        {1387, u"Everything"},
        {1388, u"Terrain"},
        {1389, u"Low"},
        {1390, u"Medium"},
        {1391, u"High"},
        {1395, u"Interface size"},
        {1396, u"Normal"},
        {1397, u"Small"},
        {1398, u"Large"},
        {1399, u"Larger"},
        {1400, u"Shadows"},
        {1401, u"None"},
        {1402, u"Low"},
        {1403, u"Medium"},
        {1404, u"High"},
        {100274, u"Highest"},
        {1406, u"Texture detail"},
        {1407, u"Low"},
        {1408, u"Medium"},
        {1409, u"High"},
        {44168, u"Shader quality"},
        {44169, u"Low"},
        {44170, u"Medium"},
        {44171, u"High"},
        {78865, u"Frame-rate limit"},
        {78866, u"30 per second"},
        {78867, u"60 per second"},
        {78868, u"The display's refresh rate"},
        {78869, u"No detail reduction"},
        {73189, u"Force texture filtering"},
        {94122, u"High-resolution characters"},
        // Hints and notices, labels and map kinds, the cut scenes, the completion screen and the match cards.
        {741, u"Hints"},
        {51771, u"Notices"},
        {510, u"%str1% [%str2%]"},
        {818, u"Outpost"},
        {819, u"Town"},
        {820, u"Arena"},
        {1213, u"Challenge"},
        {23681, u"Explorable area"},
        {23682, u"Mission"},
        {31434, u"Guild hall"},
        {31435, u"Competitive mission"},
        {32240, u"Dungeon"},
        {32241, u"Elite area"},
        {71287, u"Expedition"},
        {77605, u"Quest area"},
        {33061, u"%str1% held by %str2%"},
        {755, u"Skip"},
        {756, u"%num1% of %num2% want to skip"},
        {47340, u"Prologue"},
        {47341, u"The story so far"},
        {1235, u"Primary objective complete."},
        {1236, u"Secondary objective complete."},
        {1237, u"Reward: %num1% experience."},
        {61802, u"Reward: %num1% experience and %num2% gold."},
        {61803, u"Reward: %num1% experience, %num2% gold and %num3% skill points."},
        {64899, u"Reward: %num1% experience and %num2% skill points."},
        {33630, u"%str1%: %num1% experience, %num2% gold, %num3% points"},
        {33631, u"Mission rewards"},
        {33632, u"%str1% in %str2%: %num1% experience, %num2% gold, %num3% points"},
        {531, u"%str1% (rating %num1%)"},
        {61746, u"%str1% (ladder %num1%)"},
        {537, u"Unranked"},
        // The quest log: its title, headings, button, confirmation and tooltips, the groups' titles, the
        // entries' names and the details' location lines.
        {1116, u"Quest Log"},
        {1117, u"Abandon"},
        {1118, u"Abandon this quest?"},
        {1119, u"Quests can be abandoned only in an outpost."},
        {1120, u"Quests"},
        {1121, u"%str1% (primary)"},
        {1122, u"Mission objectives"},
        {1123, u"In %str1%"},
        {1124, u"Primary quests"},
        {1125, u"%str1%"},
        {1126, u"Location: %str1%"},
        {1127, u"Location: %str1% in %str2%"},
        {1128, u"Details"},
        {71288, u"%str1% quests"},
        {73947, u"This quest cannot be abandoned."},
        // The score chart: its title and the score types.
        {1151, u"Score Chart"},
        {53736, u"Total score"},
        {53227, u"Kills"},
        {53228, u"Objectives"},
        // The inventory windows: the trash, storage, cape, visibility, weapon-set, salvage and upgrade texts.
        {793, u"Destroy %str1%? It cannot be undone."},
        {796, u"Deposit"}, {797, u"How much gold do you deposit?"}, {798, u"Deposit"},
        {799, u"Withdraw"}, {800, u"How much gold do you withdraw?"}, {801, u"Withdraw"},
        {803, u"Accept All"}, {804, u"Guild cape"}, {805, u"Your guild has no cape yet"},
        {810, u"Cape: %str1%"}, {811, u"Helm: %str1%"}, {89052, u"Costume: %str1%"}, {89053, u"Headgear: %str1%"},
        {812, u"Always shown"}, {89054, u"Shown"}, {813, u"Shown in towns"}, {814, u"Shown in battle"},
        {815, u"Shown in the guild hall"}, {816, u"Hidden"}, {817, u"Never shown"},
        {1160, u"Weapon Sets"}, {1161, u"Weapon Set Keys"}, {1162, u"Which weapon set keys are active:"},
        {1163, u"Weapon set %num1%"},
        {18434, u"Storage"}, {18435, u"Materials"},
        {38526, u"Salvage"}, {38527, u"What do you salvage from %str1%?"},
        {38528, u"%num1% percent chance to recover %str1%."}, {39909, u"Apply"},
        {44176, u"Crafting materials"}, {44177, u"Salvaging materials destroys the item's upgrades. Go on?"},
        {50515, u"PvP Items"}, {50580, u"Salvage one of %str1%?"}, {51162, u"Salvage materials from %str1%?"},
        {51772, u"%str1% of %str2%"}, {52136, u"Recover crafting materials."},
        {52391, u"Apply %str1% to %str2%?"},
        {47760, u"Storage 1"}, {47761, u"Storage 2"}, {47762, u"Storage 3"}, {47763, u"Storage 4"},
        {87534, u"Storage 5"}, {87535, u"Storage 6"}, {87536, u"Storage 7"}, {87537, u"Storage 8"},
        {87538, u"Storage 9"}, {100282, u"Storage 10"}, {100283, u"Storage 11"}, {100284, u"Storage 12"},
        {100285, u"Storage 13"}, {100279, u"Storage 14"},
    };
    // Options: the window, the exit prompt, the General and Sound pages.
    const std::pair<u32, const char16_t *> options[] = {
        {1145, u"Do you want to leave the game?"},
        {1345, u"Options"},
        {1346, u"Build %num1% (%str1%)"},
        {58772, u"Character select"},
        {38697, u"General"},
        {38698, u"Customize"},
        {38699, u"Keys"},
        {38700, u"Graphics"},
        {38701, u"Sound"},
        {38702, u"General options"},
        {1377, u"Text language"},
        {56290, u"Speech language"},
        {56291, u"Same as text"},
        {2573, u"%str1% (simplified)"},
        {71289, u"%str1% - %str2%"},
        {1382, u"%str1% is not offered in your territory."},
        {40930, u"The language cannot change to %str1% now."},
        {1378, u"Chat filter"},
        {1379, u"Off"},
        {1380, u"Mild"},
        {1381, u"Strict"},
        {78873, u"Clock"},
        {78874, u"Hidden"},
        {78875, u"Local time"},
        {78876, u"Server time"},
        {1393, u"Walk with the mouse"},
        {1394, u"Invert the mouse's vertical axis"},
        {1415, u"Double-tap a direction to run"},
        {78871, u"Lock the compass"},
        {1392, u"Act with the mouse"},
        {73529, u"Target automatically in combat"},
        {73530, u"Target automatically outside combat"},
        {1405, u"Highlight the target"},
        {55111, u"Escape does not close windows"},
        {55110, u"No tips on skill hot keys"},
        {76863, u"Concise skill descriptions"},
        {100269, u"Ignore whispers from strangers"},
        {100271, u"Time stamps in chat"},
        {100286, u"Collapse bags"},
        {100287, u"Show item rarity"},
        {1476, u"Names over other players"},
        {1478, u"Names over targets"},
        {78225, u"Name tags stay at any distance"},
        {55297, u"No tips on skill effects"},
        {56289, u"Skill names over characters"},
        {73953, u"Show rating notices"},
        {31686, u"Size of texts over characters"},
        {100272, u"Field of view"},
        {100273, u"Camera turn speed"},
        {1410, u"Sound options"},
        {78870, u"Master volume"},
        {1413, u"Music"},
        {1411, u"Background"},
        {1412, u"Effects"},
        {38705, u"Dialogue"},
        {38706, u"Interface"},
        {50543, u"Mute in the background"},
        {1414, u"Sound device"},
        {50541, u"Detail trades quality for speed."},
        {50542, u"Sound detail"},
        {38707, u"Hardware 3-D sound"},
        {38708, u"Environment effects (EAX)"},
        {83476, u"Optimise for stereo"},
        {83470, u"Output: %str1%"},
        {83471, u"Other"},
        {83472, u"Speakers"},
        {83473, u"Headphones"},
        {83474, u"Surround"},
        {83475, u"Silent"},
        {22, u"Restore defaults"},
        {481, u"Music library ready"},
        {482, u"Music library starting"},
        {483, u"Music library unavailable"},
    };
    for (const auto &[id, text] : options) t.emplace(id, text);
    // Options: the key-binding and customize pages, and the names of keys and actions (the key tables name
    // each key, and each numbered family by its first key).
    t.insert({{20, u"Assign"},
              {21, u"Remove"},
              {164, u"Currently: %str1%"},
              {165, u"its own meaning"},
              {167, u"Actions"},
              {168, u"Press a key:"},
              {169, u"Keys:"},
              {758, u"Drag a window's outline to move it, its edges to resize it."},
              {760, u"Tick a window to show it."},
              {38703, u"Key bindings"},
              {38704, u"Customize the interface"},
              {41930, u"Restore defaults"},
              {41982, u"Revert"}});
    const std::pair<u32, const char16_t *> keyNames[] = {
        {0, u"Alt"},        {1, u"Ctrl"},       {2, u"Shift"},         {5, u"Caps Lock"}, {9, u"Esc"},
        {11, u"Num Lock"},  {18, u"Backspace"}, {19, u"Delete"},       {20, u"Enter"},    {21, u"Space"},
        {22, u"Tab"},       {23, u"End"},       {24, u"Home"},         {25, u"Insert"},   {26, u"Page Down"},
        {27, u"Page Up"},   {28, u"Down"},      {29, u"Left"},         {30, u"Right"},    {31, u"Up"},
        {32, u"F%num1%"},   {91, u"Keypad +"},  {95, u"Keypad %num1%"}, {105, u"Keypad Enter"},
        {106, u"Keypad -"}, {107, u"Mouse %num1%"}, {114, u"Right Alt"}, {115, u"Right Ctrl"},
        {116, u"(none)"},
    };
    for (u32 key = 0; key < 117; ++key) {
        const std::string text = "Key " + std::to_string(key);
        t.emplace(ConstSynthKeyTextId(key), std::u16string(text.begin(), text.end()));
    }
    for (const auto &[key, name] : keyNames) t[ConstSynthKeyTextId(key)] = name;
    // Actions: a numbered family's first action names the family with the number (and bar) of each member.
    const u32 families[] = {128, 150, 164, 180, 198}, bars[] = {229, 237, 245, 262, 270, 278, 286};
    for (u32 action = 128; action < 298; ++action) {
        std::string text = "Action " + std::to_string(action);
        if (std::find(std::begin(families), std::end(families), action) != std::end(families))
            text = "Group " + std::to_string(action) + " #%num1%";
        if (std::find(std::begin(bars), std::end(bars), action) != std::end(bars)) text = "Bar %num2% slot %num1%";
        t.emplace(ConstSynthKeyTextId(action), std::u16string(text.begin(), text.end()));
    }
    // The login screens: the login frame and dialog, the licence, the matrix card, the change of e-mail, the
    // validation error, secondary authentication and re-authentication, the message of the day.
    t.insert({{31, u"OK"},
              {33, u"Submit"},
              {82, u"Please read the licence agreement."},
              {83, u"Accept"},
              {84, u"Decline"},
              {171, u"Account (e-mail)"},
              {172, u"Password"},
              {173, u"Log in"},
              {174, u"Create an account"},
              {175, u"Remember the account"},
              {177, u"Forgot your password?"},
              {292, u"Licence agreement"},
              {310, u"Change the e-mail address of %str1%"},
              {311, u"Change e-mail address"},
              {312, u"New e-mail address"},
              {313, u"New e-mail address again"},
              {315, u"The account's address was changed from %str1% to %str2%. Please log in again."},
              {316, u"The two addresses differ."},
              {317, u"That is the account's address already."},
              {333, u"E-mail validation"},
              {334, u"The address %str1% could not be validated."},
              {335, u"<a=1>Change the address</a>"},
              {336, u"<a=1>Send the validation message again</a>"},
              {337, u"<a=1>Continue</a>"},
              {338, u"A validation message was sent to %str1%."},
              {343, u"Please log in again."},
              {344, u"Log in"},
              {345, u"Cancel"},
              {1276, u"\"%str1%\" is not an e-mail address."},
              {33250, u"Announcements"},
              {47364, u"Region"},
              {47368, u"North"},
              {47369, u"None"},
              {47759, u"South"},
              {58760, u"Matrix card"},
              {58761, u"Enter the three cells:"},
              {61655, u"Clear"},
              {73187, u"Rated for players of 12 and over."},
              {82770, u"Network diagnostics"},
              {88922, u"Please enter the code the authenticator shows."},
              {89218, u"Account"},
              {100276, u"Code"},
              {100277, u"Remember this computer"},
              {100278, u"<a=1>Help: %str1%</a>"}});
    // Character creation: the state titles and markers, the pages' labels and the sex cards.
    t.insert({{181, u"Coming soon"},
              {346, u"Appearance"},
              {347, u"Body"},
              {349, u"Profession"},
              {350, u"Name"},
              {351, u"Sex"},
              {359, u"Name your character"},
              {360, u"Choose the appearance"},
              {361, u"Choose the build and colours"},
              {362, u"Choose the campaign"},
              {364, u"Choose the profession"},
              {365, u"Choose a name"},
              {366, u"Choose the sex"},
              {385, u"Head"},
              {386, u"Torso"},
              {387, u"Legs"},
              {388, u"Hands"},
              {389, u"Feet"},
              {409, u"Show"},
              {415, u"Hair style"},
              {416, u"Hair colour"},
              {417, u"Skin colour"},
              {418, u"Height"},
              {419, u"Face"},
              {420, u"Female"},
              {421, u"Male"},
              {438, u"Drag to turn the camera."}});
    for (u32 id = 99835; id <= 99860; ++id) {
        const std::string text = (id % 2 ? "Seasonal announcement " : "News of the season ") + std::to_string(id);
        t.emplace(id, std::u16string(text.begin(), text.end()));
    }
    for (u32 id = 100057; id <= 100086; ++id) {
        const std::string text = (id % 2 ? "This week's event " : "News of the week ") + std::to_string(id);
        t.emplace(id, std::u16string(text.begin(), text.end()));
    }
    for (const auto &[id, text] : std::initializer_list<std::pair<const u32, std::u16string>>{
        // The guild window: pages, groups, buttons, invitations, the member menu and the results of requests.
        {533, u"Alliance"}, {534, u"Invitations"}, {535, u"Roster"}, {536, u"Status"},
        {504, u"Leading guild"}, {505, u"Member guilds"}, {506, u"Guilds asking to join"},
        {507, u"Remove guild"}, {508, u"Visit hall"}, {509, u"Accept guild"}, {511, u"Visit guild hall"},
        {512, u"Travel to guild hall"}, {514, u"Invite a guild to join your alliance."},
        {515, u"Invite a guest to visit your guild hall."}, {516, u"Invite a player to join your guild."},
        {517, u"Membership invitations"}, {518, u"Visit"}, {519, u"%num1% hours left"},
        {520, u"%num1% minutes left"}, {522, u"Invited by %str1%"}, {523, u"Invite guild"},
        {524, u"Invite guest"}, {525, u"Invite member"}, {526, u"Create a guild"},
        {527, u"Visit a guild registrar to found a guild of your own."}, {528, u"Join"}, {529, u"Decline"},
        {530, u"Guest invitations"}, {548, u"Cancel the invitation of %str1%"}, {560, u"Remove officer %str1%"},
        {561, u"Remove member %str1%"}, {562, u"Demote %str1%"}, {563, u"Promote %str1%"},
        {564, u"Leave guild"}, {565, u"Leave alliance"}, {566, u"Joined %str1%"}, {567, u"Disband guild"},
        {568, u"Make %str1% the leader"}, {577, u"History"}, {578, u"Editing..."}, {579, u"Written by %str1%"},
        {580, u"Message of the day"}, {592, u"join the guild"}, {593, u"accept the invitation"},
        {594, u"decline the invitation"}, {595, u"remove the officer"}, {596, u"remove the member"},
        {597, u"Leave the alliance?"}, {598, u"invite the guest"}, {599, u"invite the guild"},
        {600, u"invite the member"}, {602, u"promote the member"}, {603, u"remove the guild"},
        {604, u"demote the member"}, {605, u"disband the guild"}, {606, u"pass on the leadership"},
        {607, u"decline the membership"}, {610, u"leave the alliance"}, {612, u"Remove %str1% from the alliance?"},
        {617, u"Could not %str1% (%str2%): error %num1%."}, {619, u"%str1% is not an officer."},
        {620, u"%str1% is not in your guild."}, {621, u"%str1% outranks you."}, {622, u"%str1% is not a member."},
        {623, u"%str1% is not in your guild."}, {624, u"leave the guild"}, {625, u"%str1% is already in a guild."},
        {626, u"%str1% already has an invitation."}, {627, u"%str1% is not online."},
        {628, u"%str1% declines invitations."}, {629, u"Your guild is full."}, {630, u"%str1% is a guest already."},
        {631, u"Your guild cannot invite now."}, {632, u"No player or guild named %str1%."},
        {633, u"%str1% cannot be invited."}, {634, u"%str1% cannot take that rank."},
        {635, u"%str1% is not in your guild."}, {637, u"%str1% cannot lead the guild."},
        {638, u"%str1% is not in your guild."}, {639, u"%str1% must be online to lead."},
        {641, u"%str1% still has officers; the guild cannot be disbanded."},
        {642, u"That invitation has expired."}, {643, u"You may not do that at your rank."},
        {1835, u"That membership invitation has expired."}, {1836, u"Officer %str1% was removed."},
        {1837, u"Member %str1% was removed."}, {1838, u"%str1% no longer asks to join."},
        {1839, u"No guild named %str1%."}, {1840, u"%str1% was invited as a guest."},
        {1841, u"%str1% was invited to the guild."}, {1842, u"%str1% is in another alliance."},
        {1843, u"%str1% already has an invitation."}, {1845, u"You joined %str1%."},
        {1846, u"You accepted the invitation of %str1%."}, {1847, u"%str1% was promoted."},
        {1848, u"%str1% was removed from the alliance."}, {1849, u"%str1% was demoted."},
        {1850, u"Accept %str1% into the alliance?"}, {1851, u"%str1% now leads the guild."},
        {1852, u"%str1% leads an alliance; the guild cannot be disbanded."},
        {27532, u"accept the guild"}, {27533, u"cancel the invitation"},
        {27727, u"Alliance invitations"}, {27928, u"%str1% holds no invitation."},
        {27929, u"No player named %str1%."}, {27932, u"You declined the invitation of %str1%."},
        {27933, u"You declined the membership of %str1%."}, {27934, u"Your guild was disbanded."},
        {27935, u"%str1% was invited to the alliance."}, {27936, u"Your guild left the alliance."},
        {27937, u"You left the guild."}, {27938, u"%str1% joined the alliance."},
        {27939, u"The invitation of %str1% was cancelled."}, {28231, u"Invite %str2% for %str1%?"},
        {28232, u"Invite %str2% as a guest for %str1%?"}, {28233, u"Invite %str2% for %str1%?"},
        {28234, u"%str1% has too few members."}, {28235, u"%str1% has an invitation already."},
        {28236, u"The alliance is full."}, {28237, u"%str1% cannot join now."},
        {28238, u"No guild named %str1%."}, {28239, u"%str1% leads the alliance."},
        {28240, u"The leading guild cannot leave its alliance."}, {28241, u"The leader cannot leave the guild."},
        {31242, u"Members %num1% of %num3%, %num2% %str3% points, %str1%, rank %str2%"},
        {31279, u"%str1%: %str2%"}, {31678, u"Asked %str1%"}, {31698, u"%str1% is of another faction."},
        {32230, u"%str1% is already in the alliance."}, {32926, u"%str1% is not ready for an alliance."},
        {33162, u"Choose a faction before inviting guilds."}, {33164, u"Only the alliance leader may invite."},
        {33165, u"Your guild needs more standing to invite guilds."}, {33692, u"%str1% (%num1%)"},
        {34372, u"That guild is gone."}, {34456, u"%num1% faction"}, {35880, u"%str1% (%num1% of %num2%)"},
        {35881, u"Invited"}, {36692, u"Guests"}, {36693, u"Invited players appear here."},
        {36694, u"Guests appear here."}, {36695, u"Your guild needs more standing to invite guests."},
        {36696, u"Members"}, {36697, u"Leader"}, {36699, u"Officers"},
        {71292, u"The guild service failed; try again later."},
        // The attributes window, its tips and the faction and title pages.
        {769, u"Level"}, {773, u"%num1% of %num2% to the next level"}, {776, u"%num1% experience"},
        {30909, u"%str1%"}, {31262, u"%num1% / %num2%"}, {32924, u"%num1% / %num2%"}, {33145, u"%num1%.%num2%"},
        {59946, u"Account"}, {59947, u"Account: %str1%"}, {63456, u"None"},
         })
        t.emplace(id, text);
    // The credits: a row's title and subtitle, then its names, one a line or ';'-separated in columns.
    {
        const char16_t *const first[] = {u"Ann", u"Bo", u"Cy", u"Dee", u"Eli", u"Fay", u"Gus", u"Hal"};
        const char16_t *const last[] = {u"Hollow", u"Reed", u"Marsh", u"Fern", u"Stone", u"Brook", u"Wren"};
        for (u32 category = 0; category < 32; ++category) {
            u32 cursor = 0;
            while (const ConstCredit *c = ConstCreditsEnumCategory(category, &cursor)) {
                const std::u16string kinds[4] = {u"Team " + std::u16string(1, u'A' + (char16_t)(category % 26)),
                                                 u"Department", u"", u""};
                for (u32 k = 0; k < 4; ++k) {
                    const u32 id = c->texts[k];
                    if (id == UI_CONTENT_NO_TEXT) continue;
                    std::u16string text = kinds[k];
                    for (u32 n = 0; k >= 2 && n < (k == 2 ? 2u : 5u); ++n) {
                        if (n) text += u";";
                        text += std::u16string(first[(id + n) % 8]) + u" " + last[(id / 8 + n) % 7];
                    }
                    t.emplace(id, text);
                }
            }
        }
    }
    // The store's reason texts: one line per text id of the sub-code runs.
    const u32 runs[][2] = {{39372, 39488}, {38529, 38529}, {38534, 38535}, {40463, 40463}, {40833, 40833},
                           {58887, 58887}, {68153, 68153}, {77601, 77602}, {77643, 77643}, {78168, 78168},
                           {81086, 81096}, {81326, 81472}};
    for (const auto &run : runs) {
        for (u32 id = run[0]; id <= run[1]; ++id) {
            std::string text = "The store refused the request (reason " + std::to_string(id) + ").";
            t.emplace(id, std::u16string(text.begin(), text.end()));
        }
    }
    return t;
}();

void PutU16(std::vector<u8> *out, u32 v) {
    out->push_back((u8)v);
    out->push_back((u8)(v >> 8));
}

// A string record: {u16 bytes, u16 base 0, u8 16 bits per character, u8 0} and the UTF-16 characters.
void PutRecord(std::vector<u8> *out, const std::u16string &text) {
    if (text.empty()) {
        // The empty record: base 0x20, 8 bits, no characters.
        PutU16(out, 6);
        PutU16(out, 0x20);
        out->push_back(8);
        out->push_back(0);
        return;
    }
    PutU16(out, (u32)(6 + 2 * text.size()));
    PutU16(out, 0);
    out->push_back(16);
    out->push_back(0);
    for (char16_t c : text) PutU16(out, c);
}

} // namespace

const std::vector<UiContentArt> &UiContentArtTable() {
    return s_art;
}

const UiContentArt *UiContentArtFind(u32 fileId) {
    for (const UiContentArt &art : s_art) {
        if (art.fileId == fileId) return &art;
    }
    return nullptr;
}

u32 UiContentArtColor(u32 fileId, u32 cell) {
    // One palette for the whole kit, dark enough under white text: slate and steel panels, bronze and gold
    // trim, moss, rust, plum and teal accents. A cell takes a colour of it by its hash, lighter or darker by
    // up to 24, so that neighbouring cells still differ plainly.
    static constexpr u32 s_palette[16] = {0x2B3A4F, 0x3E5169, 0x56708C, 0x7A5A30, 0xA07C3C, 0x8C7A58,
                                          0x6E2F2A, 0x8E4634, 0x3F5F4A, 0x58785A, 0x4A3B5C, 0x66587A,
                                          0x2F4F5F, 0x467480, 0x5C4A3A, 0x444850};
    u32 h = (fileId * 2654435761u) ^ (cell * 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    const u32 base = s_palette[h & 15];
    const i32 shade = (i32)((h >> 8) % 49) - 24;
    u32 argb = 0xFF000000u;
    for (u32 shift = 0; shift < 24; shift += 8)
        argb |= (u32)std::clamp((i32)(base >> shift & 0xFF) + shade, 16, 232) << shift;
    return argb;
}

u32 UiContentArtPixel(const UiContentArt &art, u32 x, u32 yFromTop) {
    if (art.ring && x >= art.ring && yFromTop >= art.ring && x + art.ring < art.width &&
        yFromTop + art.ring < art.height)
        return 0;
    if (art.cellRing) {
        const u32 cx = x % art.cellWidth, cy = yFromTop % art.cellHeight;
        if (cx >= art.cellRing && cy >= art.cellRing && cx + art.cellRing < art.cellWidth && cy + art.cellRing < art.cellHeight)
            return 0;
    }
    u32 columns = (art.width + art.cellWidth - 1) / art.cellWidth;
    u32 cell = (yFromTop / art.cellHeight) * columns + x / art.cellWidth;
    if (cell < 32 && (art.hollowMask >> cell & 1)) {
        const u32 cx = x % art.cellWidth, cy = yFromTop % art.cellHeight;
        if (cx >= art.border && cy >= art.border && cx + art.border < art.cellWidth &&
            cy + art.border < art.cellHeight)
            return 0;
    }
    return UiContentArtColor(art.fileId, cell);
}

std::vector<u8> UiContentArtFile(const UiContentArt &art) {
    std::vector<u32> pixels((size_t)art.width * art.height);
    for (u32 y = 0; y < art.height; ++y) {
        for (u32 x = 0; x < art.width; ++x) pixels[(size_t)y * art.width + x] = UiContentArtPixel(art, x, y);
    }
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{art.width, art.height}, 1, &bytes)) return {};
    return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

const std::map<u32, std::u16string> &UiContentTexts() {
    return s_texts;
}

const std::vector<UiContentNativeName> &UiContentNativeNames() {
    static const std::vector<UiContentNativeName> s_names = {
        {0, 2563, u"English"},   {1, 2564, u"\uD55C\uAD6D\uC5B4"},
        {2, 2565, u"Fran\u00E7ais"}, {3, 2566, u"Deutsch"},
        {4, 2567, u"Italiano"},  {5, 2568, u"Espa\u00F1ol"},
        {6, 2569, u"\u7E41\u9AD4\u4E2D\u6587"}, {7, 2570, u"\u7B80\u4F53\u4E2D\u6587"},
        {8, 57795, u"\u65E5\u672C\u8A9E"}, {9, 44179, u"Polski"},
        {10, 58781, u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    };
    return s_names;
}

std::map<u32, std::vector<u8>> UiContentStringFiles() {
    std::map<u32, std::vector<u8>> files;
    // Languages 1..10: the file holding the language's own name, in that language, and nothing else.
    for (const UiContentNativeName &native : UiContentNativeNames()) {
        if (!native.language) continue;
        const u32 block = native.textId / UI_CONTENT_STRINGS_PER_FILE;
        const ConstFileId *const *languageIds = ConstTextGetFileIds(native.language);
        if (block >= CONST_TEXT_FILES || !languageIds[block]) continue;
        std::vector<u8> bytes;
        for (u32 i = 0; i < UI_CONTENT_STRINGS_PER_FILE; ++i)
            PutRecord(&bytes, block * UI_CONTENT_STRINGS_PER_FILE + i == native.textId ? std::u16string(native.name)
                                                                                       : std::u16string());
        files[languageIds[block]->fileId] = std::move(bytes);
    }
    const ConstFileId *const *ids = ConstTextGetFileIds(0);
    std::map<u32, bool> blocks;
    for (const auto &[id, text] : s_texts) blocks[id / UI_CONTENT_STRINGS_PER_FILE] = true;
    for (const auto &[block, unused] : blocks) {
        if (block >= CONST_TEXT_FILES || !ids[block]) continue;
        std::vector<u8> bytes;
        for (u32 i = 0; i < UI_CONTENT_STRINGS_PER_FILE; ++i) {
            auto it = s_texts.find(block * UI_CONTENT_STRINGS_PER_FILE + i);
            PutRecord(&bytes, it == s_texts.end() ? std::u16string() : it->second);
        }
        files[ids[block]->fileId] = std::move(bytes);
    }
    return files;
}

std::vector<u8> UiContentFormFile() {
    // Forms: [name], DefSize=w,h, then Control=x,y,w,h,anchors. y counts from the top.
    // "SCREEN" places the root frame on the screen, "UiRoot" the root's children.
    const char *text = "[SCREEN]\r\nDefSize=1024,768\r\nRoot=0,0,1024,768,LRTB\r\n"
                       "[UiRoot]\r\nDefSize=1024,768\r\n"
                       "BtnMin=940,0,28,20,RT\r\nBtnRestore=968,0,28,20,RT\r\nBtnExit=996,0,28,20,RT\r\n"
                       "Game=0,0,1024,768,LRTB\r\nRatingKorea=768,0,256,128,RT\r\n"
                       "[DlgReconnect]\r\nDefSize=400,200\r\nImgIcon=16,16,64,64,LT\r\n"
                       "TxtMessage=96,16,288,112,LRTB\r\nTxtTimer=96,132,288,20,LRB\r\n"
                       "BtnYes=96,160,120,28,LB\r\nBtnNo=264,160,120,28,RB\r\n"
                       // The group header and the skill card.
                       // The friends window's status line.
                       "[FriendsListStatus]\r\nDefSize=300,48\r\nCharName=4,2,292,20,LRT\r\n"
                       "StatusLabel=4,26,100,20,LT\r\nStatusList=108,24,188,22,LRT\r\n"
                       "[UiCtlGroupHeader]\r\nDefSize=200,20\r\nCheckOpen=0,2,16,16,LT\r\n"
                       "TxtName=20,0,180,20,LRT\r\n"
                       "[GmCtlSkList-Description-NoTag]\r\nDefSize=300,145\r\nImgIcon=4,4,56,56,LT\r\n"
                       "SkillStat2=4,64,56,18,LT\r\nSkillStat3=4,82,56,18,LT\r\nSkillStat4=4,100,56,18,LT\r\n"
                       "SkillStat1=4,118,56,18,LT\r\nTxtName=66,4,230,20,LRT\r\nTxtDesc=66,28,230,113,LRTB\r\n"
                       "[GmCtlSkList-Description-Tag]\r\nDefSize=300,145\r\nImgIcon=4,4,56,56,LT\r\n"
                       "SkillStat2=4,64,56,18,LT\r\nSkillStat3=4,82,56,18,LT\r\nSkillStat4=4,100,56,18,LT\r\n"
                       "SkillStat1=4,118,56,18,LT\r\nTxtName=66,4,230,20,LRT\r\nTxtTag=66,24,230,16,LRT\r\n"
                       "TxtDesc=66,42,230,99,LRTB\r\n"
                       // The loading screen's map name and server address.
                       "[Loading]\r\nDefSize=1024,768\r\nMission=0,24,1024,40,LRT\r\n"
                       "ServerIp=8,744,400,20,LB\r\n"
                       // Options: the options window in the middle of the root.
                       "[UiOptions]\r\nDefSize=1024,768\r\nOptions=212,84,600,600,LT\r\n"
                       // The pregame's network status icon in the lower right corner.
                       "[UiPregame]\r\nDefSize=1024,768\r\nDnStat=1000,744,16,16,RB\r\n"
                       // Character select: the cards above the bottom bar, its buttons on the bar, the sort
                       // choice, slot count, offer and rename at the top left, the info panel at the top right.
                       // Character creation: the title and the state bar at the top, the state buttons on the
                       // bottom bar, each state's pages between them.
                       "[CharCreate-StateChapterSelection]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nChapter=0,96,1024,560,LRTB\r\n"
                       "StateCancel=24,724,120,28,LB\r\nStateNext=880,724,120,28,RB\r\n"
                       "[CharCreate-StateProfession]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nProfession=0,96,1024,560,LRTB\r\n"
                       "StatePrev=24,724,120,28,LB\r\nStateNext=880,724,120,28,RB\r\n"
                       "[CharCreate-StateSex]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nSex=0,96,1024,560,LRTB\r\n"
                       "StatePrev=24,724,120,28,LB\r\nStateNext=880,724,120,28,RB\r\n"
                       "[CharCreate-StateAppearance]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nAppearance=0,80,1024,624,LRTB\r\nDoll=0,680,1024,24,LRB\r\n"
                       "StatePrev=24,724,120,28,LB\r\nStateNext=880,724,120,28,RB\r\n"
                       "[CharCreate-StateBody]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nBodyScale=512,0,512,768,RTB\r\nItemColor=24,96,320,560,LTB\r\n"
                       "Doll=0,680,1024,24,LRB\r\nStatePrev=24,724,120,28,LB\r\nStateNext=880,724,120,28,RB\r\n"
                       "[CharCreate-StateName]\r\nDefSize=1024,768\r\nStateTitle=0,0,1024,40,LRT\r\n"
                       "State=0,40,1024,40,LRT\r\nName=312,560,400,100,B\r\nCameraHelp=24,96,200,180,LT\r\n"
                       "Doll=0,680,1024,24,LRB\r\nStatePrev=24,724,120,28,LB\r\nStateCreate=880,724,120,28,RB\r\n"
                       "[CharCreate-CameraHelp]\r\nDefSize=200,180\r\nTxtHelp=8,8,184,24,LRT\r\n"
                       "ImgHelp=68,40,64,128,T\r\n"
                       "[CharCreate-Chapter]\r\nDefSize=1024,560\r\nCards=0,0,1024,560,LRTB\r\n"
                       "Advertisement=256,80,512,400,LRTB\r\n"
                       "[CharCreate-AdVeshara]\r\nDefSize=512,400\r\nComingSoon=0,8,512,24,LRT\r\n"
                       "Url=0,340,512,20,LRB\r\nOk=196,364,120,28,B\r\n"
                       "[CharCreate-Profession]\r\nDefSize=1024,560\r\nCards=0,120,1024,440,LRTB\r\n"
                       "Name=0,40,1024,24,LRT\r\n"
                       "[CharCreate-Doll]\r\nDefSize=1024,24\r\nDownload=8,0,400,24,LT\r\n"
                       "[CharCreate-AppearanceGroup]\r\nDefSize=1024,624\r\n"
                       "[CharCreate-AppearancePick]\r\nDefSize=308,173\r\nLabel=8,0,200,20,LT\r\n"
                       "[CharCreate-AppearanceBodyScale]\r\nDefSize=512,768\r\n"
                       "[CharCreate-ItemColorGroup]\r\nDefSize=320,560\r\nHeadLabel=0,0,200,20,LT\r\n"
                       "Head=0,24,320,80,LRT\r\nTorsoLabel=0,112,200,20,LT\r\nTorso=0,136,320,80,LRT\r\n"
                       "LegsLabel=0,224,200,20,LT\r\nLegs=0,248,320,80,LRT\r\nHandsLabel=0,336,200,20,LT\r\n"
                       "Hands=0,360,320,80,LRT\r\nFeetLabel=0,448,200,20,LT\r\nFeet=0,472,320,80,LRT\r\n"
                       "[CharCreate-ItemColorGroupNoHelmColor]\r\nDefSize=320,560\r\nHeadLabel=0,0,200,20,LT\r\n"
                       "Head=0,24,320,56,LRT\r\nTorsoLabel=0,88,200,20,LT\r\nTorso=0,112,320,80,LRT\r\n"
                       "LegsLabel=0,200,200,20,LT\r\nLegs=0,224,320,80,LRT\r\nHandsLabel=0,312,200,20,LT\r\n"
                       "Hands=0,336,320,80,LRT\r\nFeetLabel=0,424,200,20,LT\r\nFeet=0,448,320,80,LRT\r\n"
                       "[CharCreate-ItemColorPick]\r\nDefSize=320,80\r\nItemIcon=0,0,56,64,LT\r\n"
                       "Colors=64,0,256,64,LRT\r\n"
                       "[CharCreate-ItemColorPickHead]\r\nDefSize=320,80\r\nItemIcon=0,0,56,64,LT\r\n"
                       "Colors=64,0,256,64,LRT\r\nShowHead=0,64,120,16,LB\r\n"
                       "[CharCreate-ItemColorNoHelmColor]\r\nDefSize=320,56\r\nItemIcon=0,0,56,64,LT\r\n"
                       "ShowHead=64,20,120,16,L\r\n"
                       "[UiCharSelect]\r\nDefSize=1024,768\r\nSelector=0,430,1024,270,LRB\r\n"
                       "Logout=24,724,120,28,LB\r\nEditAcct=152,724,120,28,LB\r\n"
                       "StatusOverride=420,726,184,24,B\r\nCharDelete=624,724,120,28,RB\r\n"
                       "CharCreate=752,724,120,28,RB\r\nCharCreateNoChar=752,724,120,28,RB\r\n"
                       "Play=880,724,120,28,RB\r\nPlayNoChar=880,724,120,28,RB\r\n"
                       "Sort=24,24,320,24,LT\r\nSlotCount=24,56,320,20,LT\r\nCharRename=24,84,120,28,LT\r\n"
                       "Purchase=24,124,244,256,LT\r\nInfo=744,24,256,180,RT\r\n"
                       // The login frame: the bar, the hide-interface toggle and the options at the bottom, the
                       // message of the day on the left, the login dialog in the middle, the follow-up dialogs
                       // over it, the rating notice at the top right.
                       "[ActFrLogin]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "HideUi=12,736,28,20,LB\r\nOptionsBtn=900,734,112,28,RB\r\n"
                       "Motd=16,150,340,460,LT\r\nLogin=382,190,300,360,T\r\n"
                       "Eula=212,140,600,500,T\r\nMatrixCard=302,180,420,420,T\r\n"
                       "Rename=312,200,400,320,T\r\nValidationError=312,220,400,280,T\r\n"
                       "RatingKorea=936,24,64,64,RT\r\nRatingKoreaReason=860,24,64,64,RT\r\n"
                       "RatingKoreaTxt=760,96,256,20,RT\r\n"
                       // The store: the top bar with the logo and the navigation bar, the category tabs below it,
                       // the shopping pages under them, the wizard's buttons along the bottom; the form pages
                       // in the middle.
                       "[Store-Base]\r\nDefSize=1024,768\r\nTopBar=0,0,1024,105,LRT\r\n"
                       "Logo=16,8,256,64,LT\r\nNavBar=384,66,624,32,RT\r\nCategories=0,105,1024,40,LRT\r\n"
                       "StartPage=16,110,992,600,LRTB\r\nStore=16,150,992,560,LRTB\r\n"
                       "Promo=16,150,992,560,LRTB\r\nWarning=16,740,600,20,LB\r\n"
                       "BtnShopPrev=16,716,120,28,LB\r\nBtnCancel=24,724,120,28,LB\r\n"
                       "BtnPrev=24,724,120,28,LB\r\nBtnNext=880,724,120,28,RB\r\n"
                       "NewNext=880,724,120,28,RB\r\nLoginNext=880,724,120,28,RB\r\n"
                       "CheckoutNext=880,724,120,28,RB\r\nConfirm=112,120,800,580,LRTB\r\n"
                       "Checkout=112,120,800,580,LRTB\r\nCreateLogin=112,120,800,580,LRTB\r\n"
                       "CreateNew=112,120,800,580,LRTB\r\nLinkExisting=112,120,800,580,LRTB\r\n"
                       "PhonePayment=112,120,800,580,LRTB\r\n"
                       "[Store-Checkout]\r\nDefSize=1024,768\r\nCheckout=112,120,800,560,LRTB\r\n"
                       "[Store-CreateNew]\r\nDefSize=1024,768\r\nCreateLogin=212,140,600,540,LRTB\r\n"
                       "CreateNew=212,140,600,540,LRTB\r\n"
                       "[Store-Link]\r\nDefSize=1024,768\r\nLinkExisting=262,160,500,480,LRTB\r\n"
                       "[Store-PhonePay]\r\nDefSize=1024,768\r\nPhonePayment=212,140,600,540,LRTB\r\n"
                       "[ActDlgLogin]\r\nDefSize=280,330\r\nLogin=0,0,280,150,LRT\r\n"
                       "TxtTerritory=0,156,90,22,LT\r\nDrpTerritory=96,156,184,22,LRT\r\n"
                       "BtnLogin=80,188,120,28,T\r\nBtnCreate=0,232,280,20,LRT\r\n"
                       "BtnForgot=0,256,280,20,LRT\r\nBtnNetDiag=0,280,280,20,LRT\r\n"
                       "UrlSupport=0,304,280,20,LRT\r\n"
                       "[ActCtlLogin]\r\nDefSize=260,120\r\nTxtAccount=0,0,260,20,LRT\r\n"
                       "EditAccount=0,22,260,24,LRT\r\nBtnRemember=0,50,260,20,LRT\r\n"
                       "TxtPassword=0,72,260,20,LRT\r\nEditPassword=0,94,260,24,LRT\r\n"
                       "[ActDlgAuth]\r\nDefSize=300,260\r\nTxtTitle=0,0,300,24,LRT\r\n"
                       "CtlLogin=0,30,300,150,LRT\r\nBtnLogin=20,200,120,28,LB\r\nBtnCancel=160,200,120,28,RB\r\n"
                       "[ActCtlChangeEmail]\r\nDefSize=380,280\r\nTxtTitle=0,0,380,40,LRT\r\n"
                       "TxtEmail1=0,48,380,20,LRT\r\nEditEmail1=0,70,380,24,LRT\r\n"
                       "TxtEmail2=0,100,380,20,LRT\r\nEditEmail2=0,122,380,24,LRT\r\n"
                       "TxtPass=0,152,380,20,LRT\r\nEditPass=0,174,380,24,LRT\r\n"
                       "BtnSubmit=40,230,120,28,LB\r\nBtnCancel=220,230,120,28,RB\r\n"
                       // The account screens: creation (its steps, the start panel, the e-mail panel), editing
                       // (its menus and the content panel).
                       "[ActCreate-Base]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "TopBarText=262,24,500,40,T\r\nLogin=262,150,500,420,T\r\nEmail=212,100,600,560,T\r\n"
                       "BtnCancel=24,724,120,28,LB\r\nBtnPrev=24,724,120,28,LB\r\n"
                       "BtnNext=880,724,120,28,RB\r\nBtnCreate=880,724,120,28,RB\r\n"
                       "[ActCreate-CreateLogin]\r\nDefSize=500,420\r\nHeader=20,20,460,30,LRT\r\n"
                       "Banner=0,70,500,64,T\r\nBorderCreate=20,160,460,120,LRT\r\nBtnCreate=150,200,200,32,T\r\n"
                       "[ActCrEmail]\r\nDefSize=600,560\r\nEmailPolicyText=20,16,560,24,LRT\r\n"
                       "EmailAgeText=20,42,560,24,LRT\r\nEmailExplain=20,68,560,20,LRT\r\n"
                       "Border=10,100,580,320,LRT\r\nEmailText=30,110,250,20,LT\r\nEmailEdit=30,132,250,24,LT\r\n"
                       "EmailVerifyText=30,170,250,20,LT\r\nEmailVerifyEdit=30,192,250,24,LT\r\n"
                       "PasswordText=30,230,250,20,LT\r\nPasswordEdit=30,252,250,24,LT\r\n"
                       "PasswordVerifyText=30,290,250,20,LT\r\nPasswordVerifyEdit=30,312,250,24,LT\r\n"
                       "ErrorEmailImg=300,130,32,32,LT\r\nErrorEmail=340,136,240,20,LT\r\n"
                       "ErrorEmailVerifyImg=300,190,32,32,LT\r\nErrorEmailVerify=340,196,240,20,LT\r\n"
                       "ErrorPasswordImg=300,250,32,32,LT\r\nErrorPassword=340,256,240,20,LT\r\n"
                       "ErrorPasswordVerifyImg=300,310,32,32,LT\r\nErrorPasswordVerify=340,316,240,20,LT\r\n"
                       "[ActEdit-TypeDefault]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "TopBarText=262,24,500,40,T\r\nTypeExplainText=262,120,500,400,T\r\n"
                       "TypeAccountNameBtn=362,200,300,28,T\r\nTypeKeysBtn=362,240,300,28,T\r\n"
                       "TypePasswordBtn=362,280,300,28,T\r\nTypeAddressBtn=362,320,300,28,T\r\n"
                       "LumenetExplain=262,540,500,40,T\r\nBtnNext=880,724,120,28,RB\r\n"
                       "[ActEdit-TypeBVCoin]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "TopBarText=262,24,500,40,T\r\nTypeExplainText=262,120,500,400,T\r\n"
                       "TypeKeysBtn=362,240,300,28,T\r\nTypePasswordBtn=362,280,300,28,T\r\n"
                       "TypeAddressBtn=362,320,300,28,T\r\nLumenetExplain=262,540,500,40,T\r\n"
                       "BtnNext=880,724,120,28,RB\r\n"
                       "[ActEdit-TypeLumenet]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "TopBarText=262,24,500,40,T\r\nTypeExplainText=262,120,500,400,T\r\n"
                       "TypeKeysBtn=362,240,300,28,T\r\nTypePasswordBtn=362,280,300,28,T\r\n"
                       "TypeAddressBtn=362,320,300,28,T\r\nLumenetExplain=262,540,500,40,T\r\n"
                       "BtnNext=880,724,120,28,RB\r\n"
                       "[ActEdit-Base]\r\nDefSize=1024,768\r\nBottomBar=0,704,1024,64,LRB\r\n"
                       "TopBarText=262,24,500,40,T\r\nContent=212,100,600,560,T\r\n"
                       "[ActEdContent]\r\nDefSize=600,560\r\nTextMajor=20,16,560,24,LRT\r\n"
                       "ListMajor=20,44,560,160,LRT\r\nTextMinor=20,214,560,24,LRT\r\n"
                       "ListMinor=20,242,560,250,LRTB\r\nTextStore=20,500,560,40,LRB\r\n"
                       "ChinaBilling=20,500,560,40,LRB\r\n"
                       "[Motd]\r\nDefSize=308,428\r\nAnnounce=0,0,308,24,LRT\r\nList=0,28,308,400,LRTB\r\n"
                       // The chat window: filters over the log, the tabs and the state button below it, and the
                       // message edit (with the whisper name in the whisper tab) along the bottom.
                       "[GmChat]\r\nDefSize=400,260\r\nFilters=0,0,400,20,LRT\r\nLog=0,20,400,180,LRTB\r\n"
                       "Tabs=40,202,360,26,LRB\r\nBtnStateSwitch=0,228,40,32,LB\r\n"
                       "[GmChat-MessageOnly]\r\nDefSize=400,260\r\nEditMessage=40,232,360,24,LRB\r\n"
                       "[GmChat-NameAndMessage]\r\nDefSize=400,260\r\nEditName=40,232,110,24,LB\r\n"
                       "EditMessage=154,232,246,24,LRB\r\n"
                       // The gold entry: platinum and gold, each an edit, its spinner and its coin.
                       "[GmGoldEdit]\r\nDefSize=200,28\r\nEditPlat=0,2,56,24,L\r\nSpinPlat=56,2,14,24,L\r\n"
                       "IconPlat=70,0,28,28,L\r\nEditGold=102,2,56,24,L\r\nSpinGold=158,2,14,24,L\r\n"
                       "IconGold=172,0,28,28,L\r\n"
                       // The game view's HUD: its children at their places for full screen and window, the
                       // error line, and the places of the dialogs, the trade and the merchant beside each other.
                       "[GmView]\r\nDefSize=1024,768\r\n" GM_VIEW_HUD_PLACES
                       "[GmView-FullScreen]\r\nDefSize=1024,768\r\n" GM_VIEW_HUD_PLACES
                       "[GmView-Windowed]\r\nDefSize=1024,768\r\n" GM_VIEW_HUD_PLACES
                       // The amount dialogs: the gold split and the stack quantity.
                       "[GmGoldSplit]\r\nDefSize=300,140\r\nTxtPrompt=10,8,280,20,LRT\r\nGoldEdit=50,34,200,28,T\r\n"
                       "BtnMax=60,68,180,24,T\r\nBtnOk=10,104,130,28,LB\r\nBtnCancel=160,104,130,28,RB\r\n"
                       "[GmItemSplit]\r\nDefSize=300,140\r\nTxtPrompt=10,8,280,20,LRT\r\nEditValue=60,36,110,24,T\r\n"
                       "Spinner=172,36,16,24,T\r\nBtnMax=196,36,94,24,RT\r\nBtnOk=10,104,130,28,LB\r\n"
                       "BtnCancel=160,104,130,28,RB\r\n"
                       "[GmView-Popup]\r\nDefSize=1024,768\r\nTxtError=212,160,600,40,T\r\n"
                       "[GmView-Dialog]\r\nDefSize=1024,768\r\n"
                       // The skill placement: the title, what is known of the skill, its card, the eight
                       // slots in a row and the buttons; a skill not learned yet has no "later" line.
                       "[GmSkillPlace]\r\nDefSize=420,300\r\nTxtTitle=10,8,400,22,LRT\r\n"
                       "TxtLearned=10,32,400,20,LRT\r\nSkillInfo=10,56,400,110,LRT\r\nTxtNoRoom=10,170,400,20,LRT\r\n"
                       "SkillIcon1=14,200,44,44,LT\r\nSkillIcon2=64,200,44,44,LT\r\nSkillIcon3=114,200,44,44,LT\r\n"
                       "SkillIcon4=164,200,44,44,LT\r\nSkillIcon5=214,200,44,44,LT\r\nSkillIcon6=264,200,44,44,LT\r\n"
                       "SkillIcon7=314,200,44,44,LT\r\nSkillIcon8=364,200,44,44,LT\r\nIconBorder=10,196,400,52,LRT\r\n"
                       "TxtLater=10,250,260,40,LB\r\nBtnEquip=280,262,64,28,RB\r\nBtnCancel=348,262,64,28,RB\r\n"
                       "[GmSkillPlace-NotOwned]\r\nDefSize=420,270\r\nTxtTitle=10,8,400,22,LRT\r\n"
                       "TxtLearned=10,32,400,20,LRT\r\nSkillInfo=10,56,400,110,LRT\r\nTxtNoRoom=10,170,400,20,LRT\r\n"
                       "SkillIcon1=14,200,44,44,LT\r\nSkillIcon2=64,200,44,44,LT\r\nSkillIcon3=114,200,44,44,LT\r\n"
                       "SkillIcon4=164,200,44,44,LT\r\nSkillIcon5=214,200,44,44,LT\r\nSkillIcon6=264,200,44,44,LT\r\n"
                       "SkillIcon7=314,200,44,44,LT\r\nSkillIcon8=364,200,44,44,LT\r\nIconBorder=10,196,400,52,LRT\r\n"
                       "BtnEquip=280,234,64,28,RB\r\nBtnCancel=348,234,64,28,RB\r\n"
                       "[GmView-Trade]\r\nDefSize=1024,768\r\nDlgTrade=40,120,460,400,L\r\nInventory=524,120,460,400,R\r\n"
                       "[GmView-Trade-Prompt]\r\nDefSize=1024,768\r\nDlgTrade=312,200,400,200,T\r\n"
                       "[GmView-Vendor]\r\nDefSize=1024,768\r\nVendor=40,120,460,460,L\r\nInventory=524,120,460,460,R\r\n"
                       "[GmView-Vendor-Big]\r\nDefSize=1024,768\r\nVendor=40,80,560,600,L\r\nInventory=624,80,360,600,R\r\n"
                       // The appearance windows: the stylist and the mercenary roster (figure on the left,
                       // choices on the right), their icon strips, and the dye window.
                       "[GmView-Hair]\r\nDefSize=600,500\r\nPreview=8,8,200,440,LTB\r\n"
                       "CheckboxGender=8,456,200,20,LB\r\nCheckboxHelm=8,476,200,20,LB\r\n"
                       "FaceLabel=216,8,376,18,LRT\r\nFacePicker=216,26,376,92,LRT\r\n"
                       "StyleLabel=216,120,376,18,LRT\r\nHairStylePicker=216,138,376,92,LRT\r\n"
                       "ColorLabel=216,232,376,18,LRT\r\nHairColorPicker=216,250,376,92,LRT\r\n"
                       "SkinColorLabel=216,344,180,18,LT\r\nSkinColorPicker=216,362,376,40,LRT\r\n"
                       "ScaleLabel=404,344,188,18,RT\r\nSizeSlider=404,404,188,16,RT\r\n"
                       "InfoText=216,424,376,20,LRB\r\nCostText=216,444,376,20,LRB\r\n"
                       "Random=216,468,100,28,LB\r\nCancel=388,468,100,28,RB\r\nApply=492,468,100,28,RB\r\n"
                       "[GmView-StylistOptions]\r\nDefSize=376,92\r\nIcons=0,0,376,92,LRTB\r\n"
                       "[GmView-MercenaryRoster]\r\nDefSize=700,500\r\nPreview=8,8,240,440,LTB\r\n"
                       "RosterPicker=256,8,436,92,LRT\r\nInfoText=256,108,436,40,LRT\r\n"
                       "SpinnerChatter=256,156,40,20,LT\r\nCostText=304,156,388,40,LRT\r\n"
                       "Random=256,468,120,28,LB\r\nCancel=468,468,100,28,RB\r\nApply=592,468,100,28,RB\r\n"
                       "[GmView-Dye]\r\nDefSize=400,600\r\nDye1=16,16,52,64,LT\r\nDye2=76,16,52,64,LT\r\n"
                       "Dye3=136,16,52,64,LT\r\nDye4=196,16,52,64,LT\r\nPreview=16,88,368,420,LRTB\r\n"
                       "MixWarning=16,516,368,20,LRB\r\nCancel=176,556,100,28,RB\r\nApply=284,556,100,28,RB\r\n"
                       // The merchant window's pages: buy (the stock over the detail), sell (the player's
                       // items over the detail), their item rows and details, the quantity control and the
                       // view of the player's items.
                       "[VnItem]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,256,32,LRT\r\n"
                       "[VnItem-Detail]\r\nDefSize=300,120\r\nImgItem=4,4,48,48,LT\r\nTxtName=56,4,240,48,LRT\r\n"
                       "TxtDesc=4,56,292,60,LRTB\r\n"
                       "[VnBuy-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,156,32,LRT\r\nGold=200,8,96,24,RT\r\n"
                       "[VnBuy-Item-Detail]\r\nDefSize=300,120\r\nImgItem=4,4,48,48,LT\r\nTxtName=56,4,240,48,LRT\r\n"
                       "TxtDesc=4,56,292,32,LRTB\r\nQuantityEdit=4,90,120,26,LB\r\nGold=200,92,96,24,RB\r\n"
                       "[VnSell-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,116,32,LRT\r\nTxtQuantity=160,8,40,24,RT\r\nGold=200,8,96,24,RT\r\n"
                       "[VnSell-Item-Detail]\r\nDefSize=300,120\r\nImgItem=4,4,48,48,LT\r\nTxtName=56,4,240,48,LRT\r\n"
                       "TxtDesc=4,56,292,32,LRTB\r\nQuantityEdit=4,90,120,26,LB\r\nGold=200,92,96,24,RB\r\n"
                       "[VnQuantity]\r\nDefSize=120,26\r\nTxtLabel=0,2,50,22,L\r\nEdit=52,1,52,24,LR\r\n"
                       "Spinner=106,1,14,24,R\r\n"
                       "[VnBuy]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\nListItems=10,32,420,210,LRTB\r\n"
                       "Detail=10,246,420,120,LRB\r\nTxtGold=10,378,60,24,LB\r\nGoldInv=70,378,120,24,LB\r\n"
                       "BtnBuy=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       "[VnCraft]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\nListItems=10,32,420,175,LRTB\r\n"
                       "Detail=10,211,420,155,LRB\r\nTxtGold=10,378,60,24,LB\r\nGoldInv=70,378,120,24,LB\r\n"
                       "BtnCraft=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       "[VnSell]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\n"
                       "PlayerInventory=10,32,420,210,LRTB\r\nItemDetail=10,246,420,120,LRB\r\n"
                       "BtnSell=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       // The trader pages: the stock (with the rune trader's profession buttons) or the
                       // player's items over the quote area, whose request button and help give way to
                       // the quoted item; rows with a price or "unknown", the sell rows with their count.
                       "[VnTradeBuy]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\n"
                       "profBtn0=10,30,32,32,LT\r\nprofBtn1=46,30,32,32,LT\r\nprofBtn2=82,30,32,32,LT\r\n"
                       "profBtn3=118,30,32,32,LT\r\nprofBtn4=154,30,32,32,LT\r\nprofBtn5=190,30,32,32,LT\r\n"
                       "profBtn6=226,30,32,32,LT\r\nprofBtn7=262,30,32,32,LT\r\nprofBtn8=298,30,32,32,LT\r\n"
                       "profBtn9=334,30,32,32,LT\r\nprofBtn10=370,30,32,32,LT\r\n"
                       "ListItems=10,66,420,176,LRTB\r\nQuoteBackground=10,246,420,124,LRB\r\n"
                       "ItemDetail=14,250,412,116,LRB\r\nBtnRequestQuote=150,290,140,28,B\r\n"
                       "TxtHelpQuote=20,326,400,20,LRB\r\nTxtGoldLabel=10,378,60,24,LB\r\nGoldInv=70,378,120,24,LB\r\n"
                       "BtnBuy=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       "[VnTradeBuy-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,136,32,LRT\r\nTxtGoldLabel=176,8,40,24,RT\r\nGold=216,8,80,24,RT\r\n"
                       "TxtGoldUnknown=216,8,80,24,RT\r\n"
                       "[VnTradeBuy-Item-Detail]\r\nDefSize=300,116\r\nImgItem=4,4,48,48,LT\r\n"
                       "TxtName=56,4,240,48,LRT\r\nTxtDesc=4,56,292,30,LRTB\r\nGold=200,88,96,24,RB\r\n"
                       "[VnTradeSell]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\n"
                       "PlayerInventory=10,32,420,210,LRTB\r\nQuoteBackground=10,246,420,124,LRB\r\n"
                       "ItemDetail=14,250,412,116,LRB\r\nBtnRequestQuote=150,290,140,28,B\r\n"
                       "TxtHelpQuote=20,326,400,20,LRB\r\nBtnSell=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       "[VnTradeSell-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,96,32,LRT\r\nTxtQuantity=136,8,40,24,RT\r\nTxtGoldLabel=176,8,40,24,RT\r\n"
                       "Gold=216,8,80,24,RT\r\nTxtGoldUnknown=216,8,80,24,RT\r\n"
                       "[VnTradeSell-Item-NonStackable]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\n"
                       "ImgItem=4,4,32,32,LT\r\nTxtName=40,4,136,32,LRT\r\nTxtQuantity=136,8,40,24,RT\r\n"
                       "TxtGoldLabel=176,8,40,24,RT\r\nGold=216,8,80,24,RT\r\nTxtGoldUnknown=216,8,80,24,RT\r\n"
                       "[VnTradeSell-Item-Detail]\r\nDefSize=300,116\r\nImgItem=4,4,48,48,LT\r\n"
                       "TxtName=56,4,240,48,LRT\r\nTxtDesc=4,56,292,30,LRTB\r\nGold=200,88,96,24,RB\r\n"
                       // The guild tabard page: the figure beside the colour and pattern pickers, the
                       // emblem strip below, the fee and the buttons at the bottom; the view without a guild.
                       "[VnGuildTabard-Empty]\r\nDefSize=520,560\r\nTxtHelp=10,8,500,40,LRT\r\n"
                       "BtnCancel=410,524,100,28,RB\r\n"
                       "[VnGuildTabard-Full]\r\nDefSize=520,560\r\nTxtHelp=10,8,500,40,LRT\r\n"
                       "Doll=10,52,240,320,LTB\r\nBtnZoom=226,56,21,21,LT\r\nColorPicker=260,52,250,200,RT\r\n"
                       "PatternPicker=260,260,250,60,RT\r\nEmblemPicker=10,378,500,140,LRB\r\n"
                       "Gold=10,526,120,24,LB\r\nBtnRandom=190,524,100,28,RB\r\nBtnAccept=300,524,100,28,RB\r\n"
                       "BtnCancel=410,524,100,28,RB\r\n"
                       "[VnGuildTabardColor]\r\nDefSize=250,200\r\nBtnBackground=0,0,80,24,LT\r\n"
                       "BtnEmblem=85,0,80,24,T\r\nBtnPattern=170,0,80,24,RT\r\nColorPick=0,30,250,130,LRT\r\n"
                       "Brightness=0,170,250,24,LRB\r\n"
                       "[VnGuldTabardPattern]\r\nDefSize=250,60\r\nTxtPattern=0,0,250,24,LRT\r\n"
                       "BtnLeftLarge=40,32,21,21,T\r\nBtnLeft=70,32,21,21,T\r\nBtnRight=160,32,21,21,T\r\n"
                       "BtnRightLarge=190,32,21,21,T\r\n"
                       "[VnGuildTabardEmblem]\r\nDefSize=500,140\r\nEmblems=0,0,500,140,LRTB\r\n"
                       // The customize page: the player's items over the detail with its fee.
                       "[VnCustomize]\r\nDefSize=440,420\r\nTxtHelp=10,8,420,20,LRT\r\n"
                       "PlayerInventory=10,32,420,210,LRTB\r\nItemDetail=10,246,420,120,LRB\r\n"
                       "BtnCustomize=220,374,100,28,RB\r\nBtnExit=330,374,100,28,RB\r\n"
                       "[VnCustomize-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\nImgItem=4,4,32,32,LT\r\n"
                       "TxtName=40,4,176,32,LRT\r\nTxtCustomized=220,8,76,24,RT\r\n"
                       "[VnCustomize-Item-Detail]\r\nDefSize=300,120\r\nImgItem=4,4,48,48,LT\r\n"
                       "TxtName=56,4,240,48,LRT\r\nTxtDesc=4,56,292,32,LRTB\r\nGold=200,92,96,24,RB\r\n"
                       "[VnUnlockItem-Item]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\n"
                       "ImgItem=4,4,32,32,LT\r\nTxtName=40,4,256,32,LRT\r\n"
                       "[VnUnlockItem-Item-Unlocked]\r\nDefSize=300,40\r\nSelection=0,0,300,40,LRTB\r\n"
                       "ImgItem=4,4,32,32,LT\r\nTxtName=40,4,176,32,LRT\r\nTxtTag=220,8,76,24,RT\r\n"
                       "[VnUnlockItem-Item-Detail]\r\nDefSize=300,100\r\nImgItem=4,4,48,48,LT\r\n"
                       "TxtName=56,4,240,48,LRT\r\nTxtDesc=4,56,292,40,LRTB\r\n"
                       "[VnUnlockItem-Item-Unlocked-Detail]\r\nDefSize=300,100\r\nImgItem=4,4,48,48,LT\r\n"
                       "TxtName=56,4,160,48,LRT\r\nTxtTag=220,8,76,24,RT\r\nTxtDesc=4,56,292,40,LRTB\r\n"
                       "[VnLearnSkill]\r\nDefSize=440,420\r\nListStock=10,8,420,320,LRTB\r\n"
                       "TxtCost=10,334,420,30,LRB\r\nBtnAccept=220,374,100,28,RB\r\nBtnCancel=330,374,100,28,RB\r\n"
                       "[VnPlayerInventory]\r\nDefSize=420,210\r\nBagSelect=0,0,192,32,LT\r\n"
                       "ListItems=0,36,420,144,LRTB\r\nTxtGold=0,184,60,24,LB\r\nGoldInv=60,184,120,24,LB\r\n"
                       // The party window, an invitation's row (with and without its member count) and the
                       // redirect dialog.
                       // The quest log's entry line.
                       "[GmQuestLog-Entry]\r\nDefSize=240,24\r\nSelection=0,0,240,24,LRTB\r\nTxtName=4,2,232,20,LRTB\r\n"
                       // The score chart: the score type's list over the graph, the time axis's bar below.
                       "[ScoreChart]\r\nDefSize=512,300\r\nScoreDroplist=8,4,200,24,LT\r\n"
                       "History=0,32,512,244,LRTB\r\nScrollbar=0,280,512,16,LRB\r\n"
                       "[GmView-Party]\r\nDefSize=200,300\r\n"
                       "[PartyEntry]\r\nDefSize=200,24\r\nSelection=0,0,200,24,LRTB\r\nNameProf=4,0,150,24,LRT\r\n"
                       "TxtCount=160,0,40,24,RT\r\n"
                       "[PartyEntry-NoCount]\r\nDefSize=200,24\r\nSelection=0,0,200,24,LRTB\r\n"
                       "NameProf=4,0,196,24,LRT\r\n"
                       "[PtRedirect]\r\nDefSize=400,120\r\nTxtRedirect=10,10,380,60,LRT\r\n"
                       "BtnRedirect=140,80,120,28,B\r\n"
                       // The observer's match list: an entry (with its event line for special events) and the
                       // card of the selected game.
                       "[ObGameEntry]\r\nDefSize=260,28\r\nIcon=2,2,24,24,L\r\nSelect=0,0,260,28,LRTB\r\n"
                       "TxtTitle=30,4,226,20,LRT\r\n"
                       "[ObGameEntry-SpecialEvent]\r\nDefSize=260,44\r\nIcon=2,10,24,24,L\r\n"
                       "Select=0,0,260,44,LRTB\r\nTxtEvent=30,2,226,18,LRT\r\nTxtTitle=30,22,226,20,LRT\r\n"
                       "[ObGameCard]\r\nDefSize=300,80\r\nImgMission=4,4,40,40,LT\r\nTxtMission=48,4,248,18,LRT\r\n"
                       "TxtTime=48,24,248,18,LRT\r\nTabardTeam1=4,48,20,28,LT\r\nTxtTeam1=28,54,110,18,LT\r\n"
                       "TxtVersus=140,54,20,18,T\r\nTabardTeam2=276,48,20,28,RT\r\nTxtTeam2=164,54,108,18,RT\r\n"
                       // The travel dialog of the world map: a location's picture, name, holder and text over
                       // the district chooser, or over the list of ports; a guild hall has neither.
                       "[GmMapInfo]\r\nDefSize=360,300\r\nBorderThumb=8,8,104,104,LT\r\nImgThumb=12,12,96,96,LT\r\n"
                       "TxtTitle=116,12,232,24,LRT\r\nTabardAlliance=300,40,48,72,RT\r\n"
                       "TxtDesc=116,40,180,164,LRTB\r\nDistrict=12,216,336,28,LRB\r\n"
                       "BtnTravel=116,260,112,28,RB\r\nBtnCancel=236,260,112,28,RB\r\n"
                       "[GmMapInfo-GuildHall]\r\nDefSize=360,300\r\nBorderThumb=8,8,104,104,LT\r\n"
                       "ImgThumb=12,12,96,96,LT\r\nTxtTitle=116,12,232,24,LRT\r\nTabardAlliance=300,40,48,72,RT\r\n"
                       "TxtDesc=116,40,180,204,LRTB\r\nBtnTravel=116,260,112,28,RB\r\nBtnCancel=236,260,112,28,RB\r\n"
                       "[GmMapInfo-UsingPortList]\r\nDefSize=360,380\r\nBorderThumb=8,8,104,104,LT\r\n"
                       "ImgThumb=12,12,96,96,LT\r\nTxtTitle=116,12,232,24,LRT\r\nTabardAlliance=300,40,48,72,RT\r\n"
                       "TxtDesc=116,40,180,120,LRT\r\nTxtPorts=12,168,336,20,LRT\r\nGapPorts=12,190,336,4,LRT\r\n"
                       "ListPorts=12,198,336,130,LRTB\r\nBtnTravel=116,340,112,28,RB\r\n"
                       "BtnCancel=236,340,112,28,RB\r\n"
                       // The inventory window's bags bar and equipment pane, the pending items, the weapon-set
                       // keys and the storage window.
                       "[Inventory-Bags]\r\nDefSize=250,52\r\nSlot1=2,2,39,48,LT\r\nSlot2=43,2,39,48,LT\r\n"
                       "Slot3=84,2,39,48,LT\r\nSlot4=125,2,39,48,LT\r\nSlot5=166,2,39,48,LT\r\n"
                       "Trash=212,10,32,32,RT\r\n"
                       "[Inventory-Equipment]\r\nDefSize=250,300\r\nBackground=0,0,250,300,LRTB\r\n"
                       "Doll=56,40,138,200,LRTB\r\nHelm=4,4,39,48,LT\r\nChestArmor=4,56,39,48,LT\r\n"
                       "PrimaryHand=4,108,39,48,LT\r\nLegArmor=4,160,39,48,LT\r\nCostume2=4,212,39,48,LT\r\n"
                       "Costume1=207,4,39,48,RT\r\nGloves=207,56,39,48,RT\r\nSecondaryHand=207,108,39,48,RT\r\n"
                       "Boots=207,160,39,48,RT\r\nCape=207,212,39,48,RT\r\nVisHelm=46,4,24,24,LT\r\n"
                       "VisCape=180,212,24,24,RT\r\nVisCostume1=180,4,24,24,RT\r\nVisCostume2=46,212,24,24,LT\r\n"
                       "ConfigEquipSets=4,268,96,26,LB\r\nPvpItem=104,268,70,26,B\r\nSaveLoad=178,268,26,26,RB\r\n"
                       "Gold=104,244,142,20,RB\r\n"
                       "[Inventory-Aux]\r\nDefSize=170,140\r\nAcceptAll=10,108,150,26,LRB\r\n"
                       "[Inventory-EquipSet]\r\nDefSize=260,150\r\nText=10,8,240,20,LRT\r\nCheckF1=10,34,240,22,LT\r\n"
                       "CheckF2=10,58,240,22,LT\r\nCheckF3=10,82,240,22,LT\r\nCheckF4=10,106,240,22,LT\r\n"
                       "[InvAccount]\r\nDefSize=320,420\r\nPages=4,4,312,340,LRTB\r\nGold=4,354,150,20,LB\r\n"
                       "Deposit=160,350,76,26,RB\r\nWithdraw=240,350,76,26,RB\r\n"
                       // The guild window: the guild page (title, travel button, status line over the four
                       // pages), the roster over its tabard, the status page's message of the day over the
                       // history, the alliance page (with and without its incoming invitations and a guild's
                       // row), the invitations pages of a player with and without a guild, an invitation list
                       // (by the buttons it shows), an invitation's row and the invite box (with and without
                       // its fee).
                       "[GuildNav]\r\nDefSize=500,500\r\nTxtGuild=0,0,380,24,LRT\r\nBtnTravel=380,0,120,28,RT\r\n"
                       "TxtStatus=0,28,500,40,LRT\r\nPages=0,72,500,428,LRTB\r\n"
                       "[GuildRoster]\r\nDefSize=500,400\r\nMembers=0,0,500,400,LRTB\r\n"
                       "Tabard=186,40,128,160,T\r\n"
                       "[GuildStatus]\r\nDefSize=500,400\r\nMOTD=0,0,500,200,LRT\r\nHistory=0,200,500,200,LRTB\r\n"
                       "[GuildMotd]\r\nDefSize=500,200\r\nTxtTitle=0,0,250,20,LT\r\nTxtAuthor=250,0,250,20,RT\r\n"
                       "EditMessage=0,24,500,144,LRTB\r\nBtnEdit=230,172,86,28,RB\r\nBtnCancel=320,172,86,28,RB\r\n"
                       "BtnSubmit=410,172,86,28,RB\r\n"
                       "[GuildHistory]\r\nDefSize=500,200\r\nTxtTitle=0,0,500,20,LRT\r\n"
                       "ListEvents=0,24,500,176,LRTB\r\n"
                       "[GuildAlliance]\r\nDefSize=500,400\r\nTabard=0,32,500,368,LRTB\r\n"
                       "[GuildAlliance-IncomingInvites]\r\nDefSize=500,400\r\nInviteList=0,32,500,160,LRT\r\n"
                       "Tabard=0,196,500,204,LRTB\r\n"
                       "[GuildAllianceMember]\r\nDefSize=400,48\r\nSelection=0,0,400,48,LRTB\r\n"
                       "Tabard=0,0,48,48,LT\r\nTxtTitle=48,0,352,24,LRT\r\nTxtFaction=48,24,176,24,LB\r\n"
                       "TxtJoinDate=224,24,176,24,RB\r\n"
                       "[GuildInviteIncoming-Guilded]\r\nDefSize=500,400\r\nInviteGuest=0,0,500,400,LRTB\r\n"
                       "[GuildInviteIncoming-Unguilded]\r\nDefSize=500,400\r\nTxtCreateTitle=0,0,500,24,LRT\r\n"
                       "TxtCreate=0,24,500,48,LRT\r\nInviteMember=0,76,500,160,LRT\r\n"
                       "InviteGuest=0,240,500,160,LRTB\r\n"
                       "[GuildInvitationList]\r\nDefSize=500,160\r\nTxtHeader=0,0,500,20,LRT\r\n"
                       "ListInvites=0,20,500,140,LRTB\r\n"
                       "[GuildInvitationList-Accept]\r\nDefSize=500,160\r\nTxtHeader=0,0,500,20,LRT\r\n"
                       "ListInvites=0,20,500,108,LRTB\r\nBtnAccept=390,132,100,28,RB\r\n"
                       "[GuildInvitationList-AcceptDecline]\r\nDefSize=500,160\r\nTxtHeader=0,0,500,20,LRT\r\n"
                       "ListInvites=0,20,500,108,LRTB\r\nBtnAccept=280,132,100,28,RB\r\nBtnDecline=390,132,100,28,RB\r\n"
                       "[GuildInvitation]\r\nDefSize=400,40\r\nSelect=0,0,400,40,LRTB\r\n"
                       "TxtInviter=0,0,240,20,LT\r\nTxtTime=240,0,160,20,RT\r\nTxtGuild=0,20,400,20,LRB\r\n"
                       "[GuildInviteEdit]\r\nDefSize=400,28\r\nEditInvite=0,0,200,28,LRT\r\n"
                       "Gold=200,0,100,28,RT\r\nBtnInvite=300,0,100,28,RT\r\n"
                       "[GuildInviteEdit-NoGold]\r\nDefSize=400,28\r\nEditInvite=0,0,300,28,LRT\r\n"
                       "BtnInvite=300,0,100,28,RT\r\n"
                       // The attribute list's row: the name, then the decrease button, the level and the
                       // increase button at the right.
                       "[Attributes-ListItem]\r\nDefSize=300,32\r\nName=0,0,196,32,LRT\r\nBtnDec=196,0,32,32,RT\r\n"
                       "Level=228,4,40,24,RT\r\nBtnInc=268,0,32,32,RT\r\n";
    std::vector<u8> bytes = {0xFF, 0xFE};
    for (const char *c = text; *c; ++c) PutU16(&bytes, (u8)*c);
    return bytes;
}

namespace {
std::vector<u8> Utf16File(const std::u16string &text) {
    std::vector<u8> bytes = {0xFF, 0xFE};
    for (char16_t c : text) PutU16(&bytes, c);
    return bytes;
}
} // namespace

std::map<u32, std::vector<u8>> UiContentLicenceFiles() {
    std::map<u32, std::vector<u8>> files;
    for (u32 t = 0; t < EULA_TERRITORIES; ++t) {
        const ConstEula *row = ConstEulaGet(t);
        for (u32 k = 0; k < EULA_COLUMNS; ++k) {
            if (row->refs[k] == UI_CONTENT_NO_TEXT || files.count(row->refs[k])) continue;
            std::u16string text = u"Licence agreement of the sample content (territory ";
            text += (char16_t)('0' + t);
            text += u", language column ";
            const std::string column = std::to_string(k);
            text += std::u16string(column.begin(), column.end());
            text += u").\r\n\r\nThis is the licence text the login road shows before the first login of an "
                    u"account. It has several lines so that the dialog lays it out over more than one line of "
                    u"its list.\r\n\r\n1. The sample content is for testing.\r\n2. Accept to go on; decline "
                    u"to log out.\r\n";
            files[row->refs[k]] = Utf16File(text);
        }
    }
    return files;
}

std::vector<u8> UiContentMotdFile() {
    // Sections of announcements; "ChatFilter" is the chat filter's and is never shown.
    return Utf16File(u"[ChatFilter]\r\nlevel=1\r\n"
                     u"[Welcome]\r\nheader=Welcome to Tarnhollow\r\n"
                     u"text=The sample content's message of the day: it shows for every region and language.\r\n"
                     u"[Korea]\r\nexact=LocKorea\r\npartial=LangEnglish LangKorean\r\n"
                     u"header=News of the Korean region\r\ntext=Shown to the region's English and Korean players.\r\n"
                     u"[Europe]\r\nexact=LocEurope\r\nheader=News of the European region\r\n"
                     u"text=Shown in Europe only.\r\n");
}

const std::vector<UiContentModel> &UiContentModels() {
    static const std::vector<UiContentModel> models = {
        {301007, "scene/stage", 301100},     {301072, "scene/marker", 301101},
        {300852, "scene/floor_low", 301102}, {300851, "scene/floor_high", 301103},
        {229360, "scene/mirror", 301104},    {164377, "scene/pedestal", 301105},
        {301069, "scene/sky", 301106},       {301016, "scene/pillars", 301107},
        {301026, "scene/arch", 301108},
    };
    return models;
}

const std::vector<UiContentModel> &UiContentStoreModels() {
    static const std::vector<UiContentModel> models = {
        {193159, "store/backdrop", 200590}, {193156, "store/globe", 200591}, {296983, "store/pillars", 200592},
        {272066, "store/ring", 200593},     {200569, "store/floor", 200594},
    };
    return models;
}

std::vector<u8> UiContentModelFile(const UiContentModel &model) {
    MdlGenModel m;
    if (!MdlGenPreset(model.preset, &m)) return {};
    wchar path[3];
    MakeArchiveFilePath(model.textureId, path);
    m.textureNames = {std::u16string(path)};
    MdlBytes file;
    std::string error;
    if (!MdlGenBuild(m, &file, &error)) return {};
    return file;
}

namespace {

// The two shades of one colour chosen by the id.
void Shades(u32 id, u32 colours[2]) {
    colours[0] = 0xFF000000 | ((id * 0x9E3779B1u) >> 8 & 0x7F7F7F) | 0x404040;
    colours[1] = colours[0] - 0x202020;
}

// Cells of two shades of one colour chosen by the id, side x side pixels, as a TGA file.
std::vector<u8> ShadedCells(u32 id, u32 side) {
    u32 shades[2];
    Shades(id, shades);
    std::vector<u32> pixels((size_t)side * side);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x)
            pixels[(size_t)y * side + x] = ((x / 16 + y / 16) & 1) ? shades[0] : shades[1];
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{side, side}, 1, &bytes)) return {};
    return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

} // namespace

std::vector<u8> UiContentModelTexture(const UiContentModel &model) {
    // So that each model's surfaces tell apart on a picture.
    return ShadedCells(model.textureId, 64);
}

void UiContentModelTextureColours(const UiContentModel &model, u32 colours[2]) {
    Shades(model.textureId, colours);
}

std::vector<u8> UiContentEffectsFile() {
    return AmetGenBuild(AmetGenKit());
}

std::vector<u8> UiContentEffectTexture(u32 textureId) {
    return ShadedCells(textureId, 32);
}

namespace {

// Writes path.cmp for the bytes the file at path holds, or removes an earlier one when compression saves
// nothing: a stream left beside a file that was written again would be served in its place.
bool WriteStreamOf(const std::string &path, const std::vector<u8> &bytes, std::string *error,
                   bool *written = nullptr) {
    const std::string streamPath = path + ".cmp";
    std::remove(streamPath.c_str());
    if (bytes.empty()) return true;
    std::vector<u8> packed(bytes.size());
    u32 packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, bytes.data(), (u32)bytes.size(), nullptr, 0, 0);
    if (packedBytes >= bytes.size()) return true;
    if (written) *written = true;
    u8 head[UI_CONTENT_STREAM_HEAD_BYTES];
    const u32 crc = CrcCompute(0, bytes.data(), (u32)bytes.size());
    const u32 fields[3] = {UI_CONTENT_STREAM_MAGIC, (u32)bytes.size(), crc};
    for (u32 i = 0; i < UI_CONTENT_STREAM_HEAD_BYTES; ++i) head[i] = (u8)(fields[i / 4] >> (8 * (i % 4)));
    std::ofstream out(streamPath, std::ios::binary);
    out.write((const char *)head, sizeof(head));
    out.write((const char *)packed.data(), (std::streamsize)packedBytes);
    if (!out) *error = "cannot write " + streamPath;
    return (bool)out;
}

} // namespace

bool UiContentWriteStream(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return WriteStreamOf(path, bytes, error);
}

bool UiContentWriteStreams(const std::string &folder, u32 *made, std::string *error) {
    *made = 0;
    std::error_code code;
    std::filesystem::directory_iterator it(folder, code), end;
    if (code) {
        *error = "cannot read the folder " + folder;
        return false;
    }
    for (; it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string path = folder + "/" + name;
        std::ifstream head(path + ".cmp", std::ios::binary);
        if (!head.is_open()) continue;
        u8 fields[UI_CONTENT_STREAM_HEAD_BYTES] = {};
        head.read((char *)fields, sizeof(fields));
        auto field = [&](u32 i) {
            const u8 *p = fields + 4 * i;
            return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
        };
        std::ifstream in(path, std::ios::binary);
        const std::vector<u8> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (head && field(0) == UI_CONTENT_STREAM_MAGIC && field(1) == bytes.size() &&
            field(2) == CrcCompute(0, bytes.data(), (u32)bytes.size()))
            continue;
        head.close();
        bool written = false;
        if (!WriteStreamOf(path, bytes, error, &written)) return false;
        *made += written;
    }
    if (code) {
        *error = "cannot read the folder " + folder;
        return false;
    }
    return true;
}

bool UiContentWrite(const std::string &folder, std::string *error) {
    auto put = [&](u32 id, const std::vector<u8> &bytes) {
        std::string path = folder + "/" + std::to_string(id);
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
        out.close();
        if (!out) {
            *error = "cannot write " + path;
            return false;
        }
        return WriteStreamOf(path, bytes, error);
    };
    for (const UiContentArt &art : s_art) {
        if (!put(art.fileId, UiContentArtFile(art))) return false;
    }
    for (const auto &[id, bytes] : UiContentStringFiles()) {
        if (!put(id, bytes)) return false;
    }
    if (!put(UI_CONTENT_FORM_FILE_ID, UiContentFormFile())) return false;
    for (const auto &[id, bytes] : UiContentLicenceFiles()) {
        if (!put(id, bytes)) return false;
    }
    {
        const std::vector<u8> motd = UiContentMotdFile();
        std::ofstream out(folder + "/" + UI_CONTENT_MOTD_NAME, std::ios::binary);
        out.write((const char *)motd.data(), (std::streamsize)motd.size());
        if (!out) {
            *error = "cannot write " + folder + "/" + UI_CONTENT_MOTD_NAME;
            return false;
        }
    }
    std::map<u32, bool> models;
    for (const std::vector<UiContentModel> *list : {&UiContentModels(), &UiContentStoreModels()}) {
        for (const UiContentModel &model : *list) {
            const std::vector<u8> file = UiContentModelFile(model), texture = UiContentModelTexture(model);
            if (file.empty() || texture.empty()) {
                *error = std::string("cannot make the model ") + model.preset;
                return false;
            }
            if (!put(model.fileId, file) || !put(model.textureId, texture)) return false;
            models[model.fileId] = models[model.textureId] = true;
        }
    }
    if (!put(UI_CONTENT_EFFECTS_FILE_ID, UiContentEffectsFile())) return false;
    models[UI_CONTENT_EFFECTS_FILE_ID] = true;
    for (u32 id : AMET_GEN_KIT_TEXTURE_IDS) {
        if (!put(id, UiContentEffectTexture(id))) return false;
        models[id] = true;
    }
    // Manifest 1 is what the loading screen asks for; ids the content above holds keep their content.
    const std::map<u32, std::vector<u8>> strings = UiContentStringFiles(), licences = UiContentLicenceFiles();
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(1, &count);
    for (u32 i = 0; i < count; ++i) {
        const u32 id = ids[i];
        if (UiContentArtFind(id) || strings.count(id) || licences.count(id) || models.count(id) ||
            id == UI_CONTENT_FORM_FILE_ID)
            continue;
        if (!put(id, UiContentFillerFile(id))) return false;
    }
    return true;
}

bool UiContentWriteArtArchive(const std::string &path, std::string *error) {
    wchar wide[MAX_PATH + 1];
    if (StrFromUtf8(wide, path.c_str(), arrsize(wide)) >= MAX_PATH) {
        *error = "the archive's path is too long: " + path;
        return false;
    }
    std::remove(path.c_str());
    HArchive archive = ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        *error = "cannot create the archive " + path;
        return false;
    }
    bool written = true;
    for (const UiContentArt &art : s_art) {
        const std::vector<u8> bytes = UiContentArtFile(art);
        HFile file = FileOpenInArchive(archive, art.fileId, 0, FILE_OPEN_WRITE, nullptr);
        if (!file) {
            *error = "cannot open art file " + std::to_string(art.fileId) + " in " + path;
            written = false;
            break;
        }
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    // The store's background models, shipped and bloated as a download leaves them, with their textures.
    auto putStream = [&](u32 id, const std::vector<u8> &bytes) {
        HFile file = FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        if (!file) return false;
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
        return true;
    };
    PropContext *context = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    for (const UiContentModel &model : UiContentStoreModels()) {
        if (!written) break;
        const std::vector<u8> file = UiContentModelFile(model), texture = UiContentModelTexture(model);
        if (file.empty() || texture.empty() || !putStream(model.fileId, file) || !putStream(model.textureId, texture) ||
            !MdlBloatFile(model.fileId, (u32)file.size(), file.data(), nullptr)) {
            *error = std::string("cannot store the model ") + model.preset + " in " + path;
            written = false;
        }
    }
    ArchiveSetDefault(nullptr);
    PropContextSet(context);
    HandleClose(archive);
    ExeFileWaitAllClosed();
    return written;
}

std::vector<u8> UiContentFillerFile(u32 fileId) {
    const u32 bytes = 1024 + (fileId * 2654435761u >> 8) % (7 * 1024);
    std::vector<u8> data(bytes);
    const char head[8] = {'T', 'N', 'F', 'I', 'L', 'L', 0, 0};
    for (u32 i = 0; i < bytes; ++i) data[i] = i < 8 ? (u8)head[i] : (u8)(fileId >> (8 * (i % 3)) ^ i);
    return data;
}
