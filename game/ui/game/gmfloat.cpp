// Stand-in definitions of the floating dialogs until their module lands (replaced whole by it).
#include "game/ui/game/gmfloat.h"

u32 DialogGetFrame(u32 frame, u32 dialog) {
    return FrameGetChild(frame, dialog + 18);
}
u32 GmViewShowDialog(u32, u32, u32, void *) {
    return 0;
}
u32 GmViewToggleDialog(u32, u32, void *) {
    return 0;
}
void GmViewCloseAllDialogs(u32) {}
void GmViewCloseNpcDialogs(u32) {}
void GmViewReopenDialogs(u32) {}
void GmViewRefreshDialogTitles(u32) {}
u32 GmViewTemplateDialog(u32 templatesDialog) {
    return DLG_TEMPLATES_CODE_EQUIP + templatesDialog;
}
i32 GmViewOnDialogNotify(u32, u32, const FrameNotifyData &, void *) {
    return 0;
}
