#include "platform/registry/pregistry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Hive file layout (little-endian): "TNRG", u32 version, u32 key count, then per key: u32 path length in
// UTF-16 units, the path, u32 value count, and per value: u32 name length, the name, u32 type, u32 data
// bytes, the data.
constexpr char HIVE_MAGIC[4] = {'T', 'N', 'R', 'G'};
constexpr u32 HIVE_VERSION = 1;
// Sizes a hive file may not exceed; a larger one is damaged.
constexpr u32 HIVE_MAX_NAME_UNITS = 16383;
constexpr u32 HIVE_MAX_VALUE_BYTES = 16 * 1024 * 1024;

using Name = std::u16string;

struct Value {
    Name name;
    u32 type;
    std::string data;
};

struct KeyData {
    Name path;                    // as created
    std::map<Name, Value> values; // by folded name
};

struct Hive {
    std::string file;
    bool fileChosen = false;
    bool explicitFile = false; // named by PrSetHiveFile rather than by default
    bool loaded = false;
    bool damaged = false;
    bool readOnly = false;
    struct stat seen {};
    std::map<Name, KeyData> keys; // by folded path; the root ("") always exists
};

struct KeyHandle {
    int hive;
    Name folded;
    u32 access;
};

std::mutex s_lock;
Hive s_hives[2];
// Rights that change a hive (set value, create sub-key, delete, write DAC, write owner).
constexpr u32 WRITE_RIGHTS = PR_SET_VALUE | PR_CREATE_SUB_KEY | 0x00010000 | 0x00040000 | 0x00080000;

Name Fold(const Name &name) {
    Name folded = name;
    for (auto &c : folded) {
        if (c >= 'A' && c <= 'Z') c = (char16_t)(c + 32);
    }
    return folded;
}

// Splits a key path into its names and joins them with '\\'; false for an empty component.
bool NormalisePath(const wchar *path, Name *out) {
    out->clear();
    if (!path) return true;
    Name component;
    auto flush = [&]() {
        if (component.empty()) return;
        if (!out->empty()) out->push_back('\\');
        *out += component;
        component.clear();
    };
    for (const wchar *p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            flush();
        } else {
            component.push_back(*p);
        }
    }
    flush();
    return out->size() <= HIVE_MAX_NAME_UNITS;
}

Name Join(const Name &parent, const Name &child) {
    if (parent.empty()) return child;
    if (child.empty()) return parent;
    return parent + u"\\" + child;
}

std::string DefaultFile(int hive) {
    if (hive == 1) {
        const char *config = getenv("XDG_CONFIG_HOME");
        std::string dir;
        if (config && config[0] == '/') {
            dir = config;
        } else {
            const char *home = getenv("HOME");
            dir = std::string(home && *home ? home : "/tmp") + "/.config";
        }
        return dir + "/tarnhollow/user.hive";
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = ".";
    if (n > 0) {
        exe[n] = 0;
        char *slash = strrchr(exe, '/');
        if (slash) *slash = 0;
        dir = exe;
    }
    return dir + "/machine.hive";
}

Hive &HiveOf(int index) {
    Hive &h = s_hives[index];
    if (!h.fileChosen) {
        h.file = DefaultFile(index);
        h.fileChosen = true;
    }
    return h;
}

struct Reader {
    const u8 *m_p, *m_end;
    bool Read(void *out, size_t n) {
        if ((size_t)(m_end - m_p) < n) return false;
        memcpy(out, m_p, n);
        m_p += n;
        return true;
    }
    bool U32(u32 *v) {
        u8 b[4];
        if (!Read(b, 4)) return false;
        *v = (u32)b[0] | ((u32)b[1] << 8) | ((u32)b[2] << 16) | ((u32)b[3] << 24);
        return true;
    }
    bool Units(Name *name) {
        u32 count;
        if (!U32(&count) || count > HIVE_MAX_NAME_UNITS || (size_t)(m_end - m_p) < (size_t)count * 2)
            return false;
        name->resize(count);
        for (u32 i = 0; i < count; ++i) (*name)[i] = (char16_t)(m_p[2 * i] | (m_p[2 * i + 1] << 8));
        m_p += (size_t)count * 2;
        return true;
    }
};

bool Parse(const std::string &bytes, std::map<Name, KeyData> *keys) {
    Reader r{(const u8 *)bytes.data(), (const u8 *)bytes.data() + bytes.size()};
    char magic[4];
    u32 version, keyCount;
    if (!r.Read(magic, 4) || memcmp(magic, HIVE_MAGIC, 4) != 0 || !r.U32(&version) ||
        version != HIVE_VERSION || !r.U32(&keyCount)) {
        return false;
    }
    for (u32 k = 0; k < keyCount; ++k) {
        KeyData key;
        u32 valueCount;
        if (!r.Units(&key.path) || !r.U32(&valueCount)) return false;
        for (u32 v = 0; v < valueCount; ++v) {
            Value value;
            u32 size;
            if (!r.Units(&value.name) || !r.U32(&value.type) || !r.U32(&size) ||
                size > HIVE_MAX_VALUE_BYTES || (size_t)(r.m_end - r.m_p) < size) {
                return false;
            }
            value.data.assign((const char *)r.m_p, size);
            r.m_p += size;
            key.values[Fold(value.name)] = std::move(value);
        }
        (*keys)[Fold(key.path)] = std::move(key);
    }
    return r.m_p == r.m_end;
}

void PutU32(std::string &out, u32 v) {
    char b[4] = {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
    out.append(b, 4);
}

void PutUnits(std::string &out, const Name &name) {
    PutU32(out, (u32)name.size());
    for (char16_t c : name) {
        char b[2] = {(char)c, (char)(c >> 8)};
        out.append(b, 2);
    }
}

std::string Serialise(const std::map<Name, KeyData> &keys) {
    std::string out(HIVE_MAGIC, 4);
    PutU32(out, HIVE_VERSION);
    PutU32(out, (u32)keys.size());
    for (auto &entry : keys) {
        PutUnits(out, entry.second.path);
        PutU32(out, (u32)entry.second.values.size());
        for (auto &v : entry.second.values) {
            PutUnits(out, v.second.name);
            PutU32(out, v.second.type);
            PutU32(out, (u32)v.second.data.size());
            out += v.second.data;
        }
    }
    return out;
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Re-reads the hive when its file changed since it was last read. A missing file is an empty hive; a
// damaged one reads as empty and is set aside before the next write.
void Refresh(Hive &h) {
    struct stat now {};
    bool exists = stat(h.file.c_str(), &now) == 0;
    if (h.loaded && ((exists && SameFile(now, h.seen)) || (!exists && h.seen.st_ino == 0))) return;
    h.keys.clear();
    h.damaged = false;
    h.seen = {};
    if (exists) h.seen = now;
    if (exists) {
        std::string bytes;
        int fd = open(h.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[65536];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, (size_t)n);
            close(fd);
        }
        if (!Parse(bytes, &h.keys)) {
            h.keys.clear();
            h.damaged = true;
        }
    }
    h.keys[u""].path = u"";
    h.loaded = true;
}

bool MakeParentDirs(const std::string &file) {
    for (size_t i = 1; i < file.size(); ++i) {
        if (file[i] != '/') continue;
        std::string dir = file.substr(0, i);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Applies a change under the hive's file lock, on the newest content, and writes the result. When the
// file cannot be written the change is undone and PR_ACCESS_DENIED or PR_WRITE_FAILED returned.
u32 Change(Hive &h, const std::function<u32(std::map<Name, KeyData> &)> &change) {
    if (h.readOnly) return PR_ACCESS_DENIED;
    if (!MakeParentDirs(h.file)) return errno == EACCES ? PR_ACCESS_DENIED : PR_WRITE_FAILED;
    std::string lockName = h.file + ".lock";
    int lockFd = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return errno == EACCES || errno == EROFS ? PR_ACCESS_DENIED : PR_WRITE_FAILED;
    flock(lockFd, LOCK_EX);
    Refresh(h);
    u32 result = change(h.keys);
    if (result == PR_OK) {
        if (h.damaged) {
            std::string aside = h.file + ".bad";
            rename(h.file.c_str(), aside.c_str());
        }
        std::string bytes = Serialise(h.keys);
        std::string temp = h.file + ".tmp";
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        int error = ok ? 0 : errno;
        for (size_t done = 0; ok && done < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ok = false;
                error = errno;
            } else {
                done += (size_t)n;
            }
        }
        if (fd >= 0) {
            if (ok && fsync(fd) != 0) {
                ok = false;
                error = errno;
            }
            close(fd);
        }
        if (ok && rename(temp.c_str(), h.file.c_str()) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            unlink(temp.c_str());
            result = error == EACCES || error == EROFS || error == EPERM ? PR_ACCESS_DENIED : PR_WRITE_FAILED;
        }
    }
    // Read back what is on disk: the written state, or the old one after a failure.
    h.loaded = false;
    Refresh(h);
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return result;
}

// A handle's hive and key; a predefined root is its hive's root key with every right.
bool Resolve(PrKey key, KeyHandle *out) {
    if (key == PR_ROOT_MACHINE || key == PR_ROOT_USER) {
        *out = {key == PR_ROOT_MACHINE ? 0 : 1, u"", PR_ACCESS_ALL};
        return true;
    }
    if (!key) return false;
    *out = *(KeyHandle *)key;
    return true;
}

PrKey NewHandle(int hive, const Name &folded, u32 access) {
    return (PrKey) new KeyHandle{hive, folded, access};
}

} // namespace

PrKey const PR_ROOT_MACHINE = (PrKey)(uintptr_t)0x80000002;
PrKey const PR_ROOT_USER = (PrKey)(uintptr_t)0x80000001;

u32 PrCreateKey(PrKey parent, const wchar *path, u32 access, PrKey *key, bool *created) {
    if (!key) return PR_INVALID_PARAMETER;
    *key = nullptr;
    KeyHandle base;
    Name sub;
    if (!Resolve(parent, &base)) return PR_INVALID_HANDLE;
    if (!NormalisePath(path, &sub)) return PR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = HiveOf(base.hive);
    if (h.readOnly && (access & WRITE_RIGHTS)) return PR_ACCESS_DENIED;
    Refresh(h);
    if (!h.keys.count(base.folded)) return PR_KEY_DELETED;
    Name fullPath = Join(h.keys[base.folded].path, sub);
    Name folded = Fold(fullPath);
    bool isNew = !h.keys.count(folded);
    if (isNew) {
        if (!(base.access & PR_CREATE_SUB_KEY)) return PR_ACCESS_DENIED;
        u32 result = Change(h, [&](std::map<Name, KeyData> &keys) {
            if (!keys.count(base.folded)) return PR_KEY_DELETED;
            // Every missing parent is made too.
            for (size_t i = 0; i <= fullPath.size(); ++i) {
                if (i < fullPath.size() && fullPath[i] != '\\') continue;
                Name prefix = fullPath.substr(0, i);
                Name f = Fold(prefix);
                if (!keys.count(f)) keys[f].path = prefix;
            }
            return PR_OK;
        });
        if (result != PR_OK) return result;
    }
    if (created) *created = isNew;
    *key = NewHandle(base.hive, folded, access);
    return PR_OK;
}

u32 PrOpenKey(PrKey parent, const wchar *path, u32 access, PrKey *key) {
    if (!key) return PR_INVALID_PARAMETER;
    *key = nullptr;
    KeyHandle base;
    Name sub;
    if (!Resolve(parent, &base)) return PR_INVALID_HANDLE;
    if (!NormalisePath(path, &sub)) return PR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = HiveOf(base.hive);
    if (h.readOnly && (access & WRITE_RIGHTS)) return PR_ACCESS_DENIED;
    Refresh(h);
    if (!h.keys.count(base.folded)) return PR_KEY_DELETED;
    Name folded = Fold(Join(base.folded, sub));
    if (!h.keys.count(folded)) return PR_NOT_FOUND;
    *key = NewHandle(base.hive, folded, access);
    return PR_OK;
}

u32 PrCloseKey(PrKey key) {
    if (!key) return PR_INVALID_HANDLE;
    if (key == PR_ROOT_MACHINE || key == PR_ROOT_USER) return PR_OK;
    delete (KeyHandle *)key;
    return PR_OK;
}

u32 PrQueryValue(PrKey key, const wchar *name, u32 *type, void *data, u32 *bytes) {
    KeyHandle k;
    if (!Resolve(key, &k)) return PR_INVALID_HANDLE;
    if (!(k.access & PR_QUERY_VALUE)) return PR_ACCESS_DENIED;
    if (data && !bytes) return PR_INVALID_PARAMETER;
    Name valueName;
    for (const wchar *p = name; p && *p; ++p) valueName.push_back(*p);
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = HiveOf(k.hive);
    Refresh(h);
    auto key_ = h.keys.find(k.folded);
    if (key_ == h.keys.end()) return PR_KEY_DELETED;
    auto value = key_->second.values.find(Fold(valueName));
    if (value == key_->second.values.end()) return PR_NOT_FOUND;
    if (type) *type = value->second.type;
    u32 size = (u32)value->second.data.size();
    u32 room = bytes ? *bytes : 0;
    if (bytes) *bytes = size;
    if (!data) return PR_OK;
    if (size > room) return PR_MORE_DATA;
    memcpy(data, value->second.data.data(), size);
    return PR_OK;
}

u32 PrSetValue(PrKey key, const wchar *name, u32 type, const void *data, u32 bytes) {
    KeyHandle k;
    if (!Resolve(key, &k)) return PR_INVALID_HANDLE;
    if (!(k.access & PR_SET_VALUE)) return PR_ACCESS_DENIED;
    if ((!data && bytes) || bytes > HIVE_MAX_VALUE_BYTES) return PR_INVALID_PARAMETER;
    Value value;
    for (const wchar *p = name; p && *p; ++p) value.name.push_back(*p);
    if (value.name.size() > HIVE_MAX_NAME_UNITS) return PR_INVALID_PARAMETER;
    value.type = type;
    value.data.assign((const char *)data, bytes);
    std::lock_guard<std::mutex> lock(s_lock);
    return Change(HiveOf(k.hive), [&](std::map<Name, KeyData> &keys) {
        auto it = keys.find(k.folded);
        if (it == keys.end()) return PR_KEY_DELETED;
        it->second.values[Fold(value.name)] = value;
        return PR_OK;
    });
}

u32 PrDeleteValue(PrKey key, const wchar *name) {
    KeyHandle k;
    if (!Resolve(key, &k)) return PR_INVALID_HANDLE;
    if (!(k.access & PR_SET_VALUE)) return PR_ACCESS_DENIED;
    Name valueName;
    for (const wchar *p = name; p && *p; ++p) valueName.push_back(*p);
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = HiveOf(k.hive);
    Refresh(h);
    auto it = h.keys.find(k.folded);
    if (it == h.keys.end()) return PR_KEY_DELETED;
    if (!it->second.values.count(Fold(valueName))) return PR_NOT_FOUND;
    return Change(h, [&](std::map<Name, KeyData> &keys) {
        auto key_ = keys.find(k.folded);
        if (key_ == keys.end()) return PR_KEY_DELETED;
        return key_->second.values.erase(Fold(valueName)) ? PR_OK : PR_NOT_FOUND;
    });
}

u32 PrDeleteKey(PrKey parent, const wchar *path) {
    KeyHandle base;
    Name sub;
    if (!Resolve(parent, &base)) return PR_INVALID_HANDLE;
    if (!NormalisePath(path, &sub) || sub.empty()) return PR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = HiveOf(base.hive);
    Refresh(h);
    Name folded = Fold(Join(base.folded, sub));
    if (!h.keys.count(folded)) return PR_NOT_FOUND;
    return Change(h, [&](std::map<Name, KeyData> &keys) {
        if (!keys.count(folded)) return PR_NOT_FOUND;
        Name childPrefix = folded + u"\\";
        auto child = keys.lower_bound(childPrefix);
        if (child != keys.end() && child->first.compare(0, childPrefix.size(), childPrefix) == 0) {
            return PR_ACCESS_DENIED;
        }
        keys.erase(folded);
        return PR_OK;
    });
}

void PrSetHiveFile(PrKey root, const char *path) {
    if (root != PR_ROOT_MACHINE && root != PR_ROOT_USER) return;
    std::lock_guard<std::mutex> lock(s_lock);
    int index = root == PR_ROOT_MACHINE ? 0 : 1;
    Hive &h = s_hives[index];
    h.file = path ? path : DefaultFile(index);
    h.fileChosen = true;
    h.explicitFile = path != nullptr;
    h.loaded = false;
    h.keys.clear();
}

void PrSetHiveDefault(PrKey root, const char *path) {
    if ((root != PR_ROOT_MACHINE && root != PR_ROOT_USER) || !path) return;
    std::lock_guard<std::mutex> lock(s_lock);
    Hive &h = s_hives[root == PR_ROOT_MACHINE ? 0 : 1];
    if (h.explicitFile) return;
    h.file = path;
    h.fileChosen = true;
    h.loaded = false;
    h.keys.clear();
}

void PrSetHiveReadOnly(PrKey root, bool readOnly) {
    if (root != PR_ROOT_MACHINE && root != PR_ROOT_USER) return;
    std::lock_guard<std::mutex> lock(s_lock);
    s_hives[root == PR_ROOT_MACHINE ? 0 : 1].readOnly = readOnly;
}
