// The interface's sample content: placeholder art for every art file the interface names (its size, cut
// into cells of distinct solid colours, written as TGA), the English string files holding our wording of
// the texts the interface names, and the form file. tnpeer_file serves the written folder (files named by
// decimal base id) and the interface's tests read the same bytes in-process.
#pragma once

#include "base/core/types.h"

#include <map>
#include <string>
#include <vector>

struct UiContentArt {
    u32 fileId;
    u32 width, height;         // the art's size in pixels
    u32 cellWidth, cellHeight; // each cell of this size gets a colour of its own
    // Frame art: only a ring this many pixels wide along the edges is opaque, the inside is clear (0: none).
    u32 ring = 0;
    // Cell art: only a ring this many pixels wide along each cell's edges is opaque (0: none).
    u32 cellRing = 0;
    // Frame art of some cells: the cells whose bit is set in hollowMask are clear farther than border pixels
    // in.
    u32 border = 0, hollowMask = 0;
};

// The skill whose icons the table holds for the skill image's pictures: the first elite skill of type 6
// and profession 10.
u32 UiContentSkillImageSkill();

// Every art file of the table, in file-id order.
const std::vector<UiContentArt> &UiContentArtTable();
// The entry of a file id, or null.
const UiContentArt *UiContentArtFind(u32 fileId);
// The opaque ARGB colour of a cell (cells counted left to right, then top to bottom).
u32 UiContentArtColor(u32 fileId, u32 cell);
// The colour at pixel (x, y) of the art, y counted from the top (0 inside a ring art's clear middle).
u32 UiContentArtPixel(const UiContentArt &art, u32 x, u32 yFromTop);
// The art as a TGA file (ARGB 8888).
std::vector<u8> UiContentArtFile(const UiContentArt &art);

// Our English wording of every text id the interface names.
const std::map<u32, std::u16string> &UiContentTexts();
// Each interface language's own name as its string files hold it (language 0 in the English texts too).
struct UiContentNativeName {
    u32 language, textId;
    const char16_t *name;
};
const std::vector<UiContentNativeName> &UiContentNativeNames();
// The string files (the English ones and, for languages 1..10, the one holding the language's own name): file
// id → bytes, one file per block of strings that holds a named text.
std::map<u32, std::vector<u8>> UiContentStringFiles();
// Strings per string file, as the interface gives the text cache.
constexpr u32 UI_CONTENT_STRINGS_PER_FILE = 1024;

// The form file (UTF-16 profile text with its byte-order mark) and its archive file id.
constexpr u32 UI_CONTENT_FORM_FILE_ID = 96337;
std::vector<u8> UiContentFormFile();

// The licence texts (UTF-16 with its byte-order mark) of every file the licence rows name: file id -> bytes.
std::map<u32, std::vector<u8>> UiContentLicenceFiles();
// The text id of no text (a licence row's empty column).
constexpr u32 UI_CONTENT_NO_TEXT = 100298;
// The message-of-the-day file the authentication server holds as file 10 (a UTF-16 profile), written into the
// folder under this name (tnpeer_auth serves it; the file server skips names that are no number).
constexpr const char *UI_CONTENT_MOTD_NAME = "motd.ini";
std::vector<u8> UiContentMotdFile();

// Filler of a file of download manifest 1 that the interface does not name: a plain block (no type the
// archive writer expands) of a size between 1 and 8 KiB by the id, so that download bars have bytes to show.
std::vector<u8> UiContentFillerFile(u32 fileId);

// The pregame stage's nine scene models, made by mdlgen's scene presets, under the file ids the pregame loads
// (game/ui's g_uiPregameSceneFiles, in its order), each with its texture: a TGA of solid cells under a file
// id of its own, which the model names by archive path.
struct UiContentModel {
    u32 fileId;
    const char *preset;
    u32 textureId;
};
const std::vector<UiContentModel> &UiContentModels();
// The store's five background models (mdlgen's store presets) under the file ids the store window loads, in
// its order, each with a texture of its own as the scene models have.
const std::vector<UiContentModel> &UiContentStoreModels();
// The shipped model file of a scene model (with its texture's archive path), or empty.
std::vector<u8> UiContentModelFile(const UiContentModel &model);
// The model's texture, 64 x 64 pixels: 16-pixel cells of its two colours (ARGB) in a chequer.
std::vector<u8> UiContentModelTexture(const UiContentModel &model);
void UiContentModelTextureColours(const UiContentModel &model, u32 colours[2]);

// The model effects table the interface start loads (game/ui's FILE_ID_EFFECTS), mdlgen's kit table, and
// its two textures (AMET_GEN_KIT_TEXTURE_IDS, 32 x 32 pixels).
constexpr u32 UI_CONTENT_EFFECTS_FILE_ID = 206255;
std::vector<u8> UiContentEffectsFile();
std::vector<u8> UiContentEffectTexture(u32 textureId);

// Every file above and the filler of manifest 1's other files, written into folder as files named by decimal
// id, each beside its compressed stream (UiContentWriteStream); false with *error on failure.
bool UiContentWrite(const std::string &folder, std::string *error);

// A file's compressed stream, as tnpeer_file serves it in the file's place: PATH.cmp beside PATH holds a head
// of three little-endian words (the magic, the file's size in bytes and the CRC-32 of its bytes) that ties
// the stream to the bytes it was made from, then the stream. Written only when compression saves bytes; an
// earlier PATH.cmp is removed first. Whatever writes a file of the folder again writes its stream again, so
// that no stream of earlier bytes stays beside it. False with *error on failure.
constexpr u32 UI_CONTENT_STREAM_MAGIC = 0x53434E54; // "TNCS"
constexpr u32 UI_CONTENT_STREAM_HEAD_BYTES = 12;
bool UiContentWriteStream(const std::string &path, std::string *error);
// The streams of a folder other writers wrote into after the kit: every file named by decimal id whose stream
// names other bytes gets it made again (UiContentWriteStream); files without a stream are left as they are.
// *made counts the streams written. False with *error on failure.
bool UiContentWriteStreams(const std::string &folder, u32 *made, std::string *error);

// The art files, each stored under its file id in a new archive at path (an archive there already is
// replaced), and the store's background models shipped and bloated with their textures: the default archive
// of the interface's tests. False with *error on failure.
bool UiContentWriteArtArchive(const std::string &path, std::string *error);
