// The item model file table: each archive file items need is requested once per reset, and the items whose
// files were requested redraw their icons when the downloads are done.
#include "game/download/dnapi.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"
#include "game/seam/cpsseam.h"

using namespace ItemClient;

namespace {

CFileTable &Table() {
    return ItemCliGetContext()->fileTable;
}

} // namespace

void ItemFileTableAdd(u32 itemId, u32 count, const u32 *fileIds) {
    CFileTable &table = Table();
    bool added = false;
    for (u32 i = 0; i < count; ++i) added |= table.m_defs.emplace(fileIds[i], CFileTable::FileDef{fileIds[i]}).second;
    if (!added) return;
    g_itemCliDownloadSeam.Get()->request(count, fileIds, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES);
    if (!table.m_iconRefresh) return;
    if (!table.m_doneProcSet) {
        g_itemCliDownloadSeam.Get()->addDoneProc(ItemFileTableOnDownloadsDone, 1);
        table.m_doneProcSet = true;
    }
    table.m_pendingItems.Add(itemId);
}

void ItemFileTableRequestComposite(u32 compositeFileId) {
    CFileTable &table = Table();
    table.m_files.Clear();
    g_gameCompositeSeam.Get()->compositeGetManifestFiles(1, &compositeFileId, &table.m_files);
    if (table.m_files.Count())
        g_itemCliDownloadSeam.Get()->request(table.m_files.Count(), table.m_files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void ItemFileTableOnDownloadsDone() {
    CFileTable &table = Table();
    if (table.m_iconRefresh) {
        // A copy: a receiver may add files meanwhile.
        TArray<u32> items(table.m_pendingItems);
        for (u32 i = 0; i < items.Count(); ++i) ItemCliBroadcast(UI_MSG_ITEM_ICON_REFRESH, {items[i]});
    }
    table.m_doneProcSet = false;
    table.m_pendingItems.Clear();
}

void ItemFileTableReset() {
    CFileTable &table = Table();
    table.m_defs.clear();
    if (table.m_doneProcSet) {
        g_itemCliDownloadSeam.Get()->removeDoneProc(ItemFileTableOnDownloadsDone);
        table.m_doneProcSet = false;
    }
    table.m_iconRefresh = false;
    table.m_pendingItems.Clear();
    table.m_files.Clear();
}

void ItemCliEnableIconRefresh() {
    Table().m_iconRefresh = true;
}
