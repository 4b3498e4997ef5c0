// The HUD bench's stand-in of the game view: a frame filling the screen that makes the HUD children under
// their fixed child codes (a panel table: name, child code, procedure, styles by map kind, layer, title, the
// agent message sent after creation), the floating dialogs under their dialog ids and the six frame-queue
// hosts, answers the queries the game view answers and records what the panels broadcast to it. Beside it:
// the injector of UI messages written as text, the test clock, and the recording stand-ins of hudfake.h.
// The device, frame system, texts and art are the caller's (tools/hudbench, or the test fixture).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

#include <string>
#include <vector>

// One HUD child the host can make.
struct HudPanel {
    const char *name;       // the bench's name of it ("chat")
    const wchar *frameName; // the game view's ("Chat")
    u32 code;               // child code under the game view
    FrameProc proc;
    u32 gameStyles, outpostStyles; // styles in a game map and elsewhere
    i32 layer;                     // 0: none set
    u32 title;                     // text id
    u32 agentMessage;              // class message sent with the controlled agent after creation (0: none)
    FrameRect place;               // where the host puts it (UI units, origin at the bottom left)
};
const std::vector<HudPanel> &HudPanelTable();
const HudPanel *HudPanelFind(const std::string &name);

// Child codes of the frame-queue hosts and of the floating dialogs (dialog id + 18).
enum : u32 {
    HUD_CODE_NPC_DIALOGUE1 = 92,
    HUD_CODE_NPC_DIALOGUE2 = 93,
    HUD_CODE_BLURB = 94,
    HUD_CODE_HINT = 95,
    HUD_CODE_NOTIFY_TEXT = 96,
    HUD_CODE_UNLOCK_BLURB = 97,
    HUD_CODE_QUEST_COMPLETE = 8,
    HUD_CODE_OVERLAY = 9,
    HUD_CODE_DIALOG_FIRST = 18,
    HUD_CODE_START_MENU_BAR = 110,
    HUD_CODE_START_MENU_ICON_FIRST = 114, // + the item
};

class HudHost {
public:
    // Registers the stand-ins and makes the game view's frame over the whole screen with its queue hosts.
    void Start();
    // Destroys the frame and puts every seam's defaults back.
    void Stop();

    u32 View() const { return m_view; }
    // Makes a HUD child of the table (styles by the stand-in's map kind), places it and sends it its agent
    // message; the child, or 0 for a name the table lacks.
    u32 Open(const std::string &name);
    u32 Panel(const std::string &name) const;
    // A floating dialog under its dialog id.
    u32 OpenDialog(u32 dialogId, FrameProc proc, const wchar *name, void *createParam);

    // A UI message written as "NAME field=value ..." broadcast to the panels; false with a reason.
    static bool Inject(const std::string &line, std::string *error);
    // The names Inject knows.
    static void ListMessages(std::vector<std::string> *names);

    // The test clock: frame timers, fades and layout advance by the seconds given.
    static void Tick(float seconds);
    // One frame of the given seconds: the frames that follow ticks and renders get them, then Tick.
    static void Step(float seconds);

    // What the panels broadcast to the game view, one line each ("url https://...", "vote 0 Ann").
    std::vector<std::string> &Heard() { return s_heard; }
    // The game view's answers: the suppressing-actions state and the agent the skills window shows.
    static inline i32 s_suppressing = 0;
    static inline u32 s_deckAgent = 0;

private:
    static i32 Proc(const FrameMsgHdr &hdr, void *data, void *out);
    static inline std::vector<std::string> s_heard;
    u32 m_view = 0;
};
