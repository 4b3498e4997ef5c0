// Inside the texture module: texture data (2D and cube), texture objects, name-cache entries and
// modification records.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "engine/gr/grtex.h"

class CIGrTextureData;
class CIGrTexture2dData;
class CIGrTextureFile;
struct GrTexMod;
struct GrTexPendingList;

// The shared data of a texture: 2D or cube. The virtual operations are the slots both kinds answer.
class CIGrTextureData : public CIGrIdObject {
public:
    explicit CIGrTextureData(u32 flags);
    ~CIGrTextureData() override;

    virtual void AddOwner(CIGrTexture *texture, bool readOnly);
    virtual void ReleaseOwner(CIGrTexture *texture);
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData *Clone(u32 flags) = 0;
    virtual void ApplyPending() = 0;
    virtual void GetDesc(u32 *width, u32 *height, u32 *levels, u32 *flags) = 0;
    u32 GetFlags() const { return m_flags; }
    virtual u32 GetFormat() = 0;
    // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE (the id type is CIGrIdObject's m_type).
    virtual u32 GetType() const = 0;
    virtual bool IsReady() const = 0;
    virtual bool MakeExclusive() = 0;
    virtual bool Save(const wchar *fileName) = 0;

    // File loading: decodes a file's bytes into the data (the messages are the kind's own) and reports
    // the failure with the placeholder. Used by the load step.
    virtual void LoadFromFile(CIGrTextureFile *file, u32 bytes, const void *data) = 0;
    virtual void FailureReport(const char *message, const CIGrTextureFile *file) = 0;
    virtual bool HasBits() const = 0;

    bool IsRenderTarget() const { return m_flags & DDI_TEXTURE_RENDER_TARGET; }
    // Drops every device copy: the next creation uploads everything.
    void MarkDeviceStale();
    static bool CheckDimsError(const ImgDims &dims);
    // The flag rules of data creation.
    static u32 BuildFlags(u32 flags);
    // Level count for SetBits: the requested one with GR_TEXTURE_FORCE_MIP_LEVELS, 1 with
    // GR_TEXTURE_NO_MIP_LEVELS, else the full chain.
    u32 CalcLevels(const ImgDims &dims, u32 requested) const;

    ImgDims m_dims = {0, 0};
    u32 m_flags;
    u32 m_format = GR_FORMATS;
    u32 m_levels = 0;
    u32 m_ownerCount = 0;
    CIGrTexture *m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_deviceStale = false;
    bool m_contentValid = true;
    CIGrTextureFile *m_file = nullptr;
};

// Modification record link: the texture it names and the neighbours in that texture's chain.
struct GrTexModLink {
    CIGrTexture2dData *data;
    GrTexMod *prev;
    GrTexMod *next;
};

constexpr u32 GR_TEXMOD_ADJUST_COLOR = 1;
constexpr u32 GR_TEXMOD_BLT = 3;
constexpr u32 GR_TEXMOD_COPY = 4;
constexpr u32 GR_TEXMOD_REMOVE_LEVEL = 7;
constexpr u32 GR_TEXMOD_UNPACK = 8;

struct GrTexMod {
    CIGrTexture2dData *hold; // a reference on the source while the record waits, or null
    GrTexModLink m_linkSource;
    GrTexModLink m_linkTarget;
    u32 m_modType;
    float color[5]; // brightness, contrast, hue, saturation, value
    ImgPoint destPos;
    ImgRect sourceRect;
    u32 sourceLevel;
    u32 bltFlags;
    u32 flag; // remove level: release device copies; unpack: key flag
};

class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(u32 flags);
    ~CIGrTexture2dData() override;

    void ReleaseOwner(CIGrTexture *texture) override;
    void ReleaseBits() override;
    CIGrTextureData *Clone(u32 flags) override;
    void ApplyPending() override;
    void GetDesc(u32 *width, u32 *height, u32 *levels, u32 *flags) override;
    u32 GetFormat() override;
    u32 GetType() const override { return DDI_TEXTURE_2D; }
    bool IsReady() const override { return m_ready && !m_modHead; }
    bool MakeExclusive() override;
    bool Save(const wchar *fileName) override;
    void LoadFromFile(CIGrTextureFile *file, u32 bytes, const void *data) override;
    void FailureReport(const char *message, const CIGrTextureFile *file) override;
    bool HasBits() const override { return m_bits != nullptr; }

    // Sets the contents; rejected receives whether a transferred block could not be adopted.
    void SetBits(void **bits, u32 format, const ImgDims &dims, u32 levelsProvided, u32 levelsRequested,
                 bool transfer, bool *rejected);
    void AddDirtyRect(u32 x0, u32 y0, u32 x1, u32 y1);
    void AddDirtyAll() { AddDirtyRect(0, 0, m_dims.cx, m_dims.cy); }
    // Brings dropped bits back (a reload from the file) when the content is valid.
    void ReloadIfDropped();
    void Reload(bool finishNow);
    // Copies the parent's contents (the copy into a clone).
    void CopyFrom(const CIGrTexture2dData &parent);

    void **m_bits = nullptr;
    GrIdRect m_dirty = {0, 0, 0, 0};
    bool m_inDirtyList = false;
    bool m_inPendingMods = false;
    // The modification queue's list of textures with queued records this texture is in, and its neighbours
    // there (grtexmod.cpp): it leaves the list in constant time.
    GrTexPendingList *m_pendingList = nullptr;
    CIGrTexture2dData *m_pendingPrev = nullptr;
    CIGrTexture2dData *m_pendingNext = nullptr;
    GrTexMod *m_modHead = nullptr;
    GrTexMod *m_modTail = nullptr;
};

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(u32 flags);
    ~CIGrTextureCubeData() override;

    void ReleaseBits() override {}
    CIGrTextureData *Clone(u32 flags) override;
    void ApplyPending() override {}
    void GetDesc(u32 *width, u32 *height, u32 *levels, u32 *flags) override;
    u32 GetFormat() override;
    u32 GetType() const override { return DDI_TEXTURE_CUBE; }
    bool IsReady() const override { return m_ready; }
    bool MakeExclusive() override { return false; }
    bool Save(const wchar *) override { return false; }
    void LoadFromFile(CIGrTextureFile *file, u32 bytes, const void *data) override;
    void FailureReport(const char *message, const CIGrTextureFile *file) override;
    bool HasBits() const override { return m_bits != nullptr; }

    void SetBits(void ***faces, u32 format, const ImgDims &dims, u32 levelsProvided, u32 levelsRequested,
                 bool transfer, bool *rejected);

    void ***m_bits = nullptr;
};

// The texture object behind handles: one owner of texture data.
class CIGrTexture : public CIGrIdObject {
public:
    CIGrTexture(CIGrTextureData *data, bool readOnly);
    ~CIGrTexture() override;

    CIGrTextureData *m_data;
    GrTextureReleaseProc m_releaseCallback = nullptr;
    void *m_releaseParam = nullptr;
};

// A name-cache entry: one per loaded file and mip choice (standard layout: the name table finds its link
// by offset). Kept in the name table by hash and, while its
// file still has to be decoded, in the pending-load list.
class CIGrTextureFile {
public:
    CIGrTextureFile(const wchar *path, u32 keyBit, CIGrTextureData *data, u32 frame);
    ~CIGrTextureFile();
    const wchar *GetPath() const { return m_path; }

    u32 m_key;    // the name table's hash (kept apart from the link so a removed entry still knows it)
    u32 m_keyBit; // 1 unless loaded with GR_TEXTURE_NO_MIP_LEVELS
    u32 m_lastAttempt;
    CIGrTextureData *m_data;
    HFile m_handle = nullptr;
    bool m_inTable = false;
    bool m_pending = false;
    wchar *m_path; // own copy
    THashLink m_link;
};

// The name cache, pending-load list and frame counter of one texture kind.
struct GrTextureFileCache {
    THash<CIGrTextureFile> table;
    TArray<CIGrTextureFile *> pending; // oldest attempt first
    u32 frame = 0;
    bool cube = false;
};
GrTextureFileCache &GrTextureFiles2d();
GrTextureFileCache &GrTextureFilesCube();

// The load step: 0 only for a missing plain file.
u32 GrTextureFileLoadStep(CIGrTextureFile *file, bool forced, u32 *byteCount);
// Takes an entry out of the pending list, or puts it at the end.
void GrTextureFileUnpend(CIGrTextureFile *file);
void GrTextureFilePendTail(CIGrTextureFile *file);
// Removes an entry from its name table (it may still be loading).
void GrTextureFileUntable(CIGrTextureFile *file);
// Whether the entry's file is open but not yet decoded.
bool GrTextureFileIsOpen(const CIGrTextureFile *file);
CIGrTextureFile *GrTextureFileFind(GrTextureFileCache &cache, const wchar *path, u32 keyBit);
CIGrTextureFile *GrTextureFileAdd(GrTextureFileCache &cache, const wchar *path, u32 keyBit,
                                  CIGrTextureData *data);
void GrTextureFilesPoll(GrTextureFileCache &cache);

// The modification queue.
void ProcessChain(CIGrTexture2dData *data, bool forced);
void GrTexModDeleteChain(CIGrTexture2dData *data);
void GrTexModDropTail(CIGrTexture2dData *data);
void GrTexModQueueCopy(CIGrTexture2dData *source, CIGrTexture2dData *clone);
void GrTexModLeavePending(CIGrTexture2dData *data);
void GrTexModProcessPending();
bool GrTexModBudgetUsed();

// The dirty list.
void GrTextureLeaveDirtyList(CIGrTexture2dData *data);

// Logs a load failure (severity 2): the message's %s is the path, or the archive file id as "%#08x".
void GrTextureLogFileMessage(const char *message, const CIGrTextureFile *file);

// Debug trace of the texture module: does nothing.
void GrTextureTrace(const char *format, ...);

// Handles and objects.
HGrTexture GrTextureRegisterHandle(CIGrTexture *texture);
CIGrTexture2dData *GrTextureData2d(CIGrTexture *texture);
// Live data objects.
u32 GrTextureGetCount();
u32 GrTextureCubeGetCount();

// Copies one level of a texture's bits into device memory: the placeholder's level while the bits are
// dropped (null). The caller names itself in the slow-conversion report.
void GrTextureBltLevel(void *const *bits, u32 levels, u32 format, const ImgDims &dims, u32 level,
                       void *destBits, u32 destFormat, u32 destPitch, const char *caller);
