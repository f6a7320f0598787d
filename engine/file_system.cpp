// The virtual file system: the data roots, opening "@" names and plain
// paths (with the ".gz" variants and safe writing), the file index of loose
// files and archive members, renaming, listing, the start-up check of the
// game data and the validator of outside names.
#include "engine/file_system.h"

#include "engine/archives.h"
#include "engine/core_utils.h"
#include "engine/digest.h"
#include "engine/streams.h"
#include "platform/log_options.h"

#include <dirent.h>
#include <initializer_list>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Plain files are opened from offset 0 with this limit, the largest signed 32-bit value. Index
// entries pass their own size instead.
const uint32_t PLAIN_LIMIT = 2147483647u;
const size_t MAX_NAME_PATH = 511;       // root + rest of a data name
const size_t MAX_PLAIN_PATH = 1023;     // paths for folders, ".gz" variants, the archive check
const int MAX_SCAN_DEPTH = 32;          // folder nesting scanned (guards against symlink loops)

// An entry with a priority below root_count is a loose file and owns its path, with the name
// pointing into the same block. An entry with a higher priority is an archive member: it owns its
// name and borrows the archive's path. The names array only borrows from the entries. Each place
// that frees an entry depends on this split.
struct FileIndexState {
    char* roots[2];
    int root_count;
    bool roots_made;
    bool built;
    GrowArray entries;                  // FileIndexEntry, sorted
    const char** names;                 // distinct names, NULL-terminated
};

FileIndexState file_index = {{nullptr, nullptr}, 0, false, false,
                             {nullptr, 0, 0, (int)sizeof(FileIndexEntry)}, nullptr};

// Folds ASCII letters only, so the sort order and the lookups don't change with the locale.
inline int lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The sign of the first difference between the folded bytes, or 0 when both texts end together. A
// text that is the start of another sorts before it, because its final NUL is the smaller byte.
int compare_names(const char* a, const char* b) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (;; x++, y++) {
        int d = lower(*x) - lower(*y);
        if (d != 0 || *x == 0) return d;
    }
}

// Name ignoring case, then priority; the exact spelling last, so the order
// does not depend on the order the folders were listed in.
int compare_index_entries(const void* a, const void* b) {
    const FileIndexEntry* x = (const FileIndexEntry*)a;
    const FileIndexEntry* y = (const FileIndexEntry*)b;
    int d = compare_names(x->name, y->name);
    if (d != 0) return d;
    if (x->priority != y->priority) return x->priority < y->priority ? -1 : 1;
    return strcmp(x->name, y->name);
}

bool ends_with_ignoring_case(const char* text, const char* ending) {
    size_t n = strlen(text), m = strlen(ending);
    return n >= m && compare_names(text + n - m, ending) == 0;
}

// Takes both texts as they stand, unlike join_path, so slashes are neither turned nor collapsed.
char* concat(const char* a, const char* b) {
    size_t n = strlen(a), m = strlen(b);
    char* t = (char*)malloc(n + m + 1);
    if (!t) return nullptr;
    memcpy(t, a, n);
    memcpy(t + n, b, m + 1);
    return t;
}

// Creates every folder on the path: at each '/' the text before it.
void make_folders_on(const char* path) {
    size_t n = strlen(path);
    if (n > MAX_PLAIN_PATH) return;
    char buf[MAX_PLAIN_PATH + 1];
    memcpy(buf, path, n + 1);
    // Starting at 1 leaves out a leading '/', and the text after the last '/' is never made:
    // "/a/b/c.txt" makes "/a" and "/a/b". The result of mkdir is not looked at, since it also
    // fails for a folder that already exists.
    for (size_t i = 1; i < n; i++) {
        if (buf[i] == '/' && buf[i - 1] != '/') {
            buf[i] = 0;
            mkdir(buf, 0777);
            buf[i] = '/';
        }
    }
}

void make_roots() {
    if (file_index.roots_made) return;
    // The environment is read once; a later change to it has no effect until
    // reset_file_system_for_tests clears this flag.
    file_index.roots_made = true;
    int n = 0;
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    char* user = nullptr;
    if (xdg && xdg[0] == '/')
        user = join_path(xdg, "/Dirtvale/");
    else if (home && home[0] == '/')
        user = join_path(home, "/.local/share/Dirtvale/");
    if (user) file_index.roots[n++] = user;

    char* game = nullptr;
    const char* dv_home = getenv("DV_HOME");
    if (dv_home && dv_home[0]) {
        game = join_path(dv_home, "/");
    } else {
        char exe[4096];
        ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        // readlink adds no NUL and cuts a long path silently, so a result that fills the buffer is
        // taken as cut and not used.
        if (len > 0 && len < (ssize_t)sizeof(exe) - 1) {
            exe[len] = 0;
            char* slash = strrchr(exe, '/');
            if (slash) {
                // Keeps the text up to and including the last '/': "/opt/game/run" becomes
                // "/opt/game/" and the root "/opt/game/data/".
                slash[1] = 0;
                game = join_path(exe, "data/");
            }
        }
    }
    if (game) file_index.roots[n++] = game;
    file_index.root_count = n;
}

// On Linux fopen can open a folder for reading and only the later reads fail, so the kind is
// checked on the open file. When fstat fails the file is accepted.
bool not_a_folder(FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) != 0 || !S_ISDIR(st.st_mode);
}

// Takes over the entry's text: the index keeps it, or it is freed here when the append fails. The
// caller must not free it in either case.
void add_entry(FileIndexEntry* e) {
    if (grow_array_append(&file_index.entries, e) < 0) {
        // Dropped: the array can't grow.
        if (e->priority < file_index.root_count)
            free(e->path);
        else
            free(e->name);
    }
}

// Adds every regular or other non-folder item below folder to the index and calls itself for the
// folders. A folder that can't be opened, or an item without memory for its path, is left out and
// the scan goes on.
void scan_folder(const char* folder, size_t root_length, int priority, int depth) {
    if (depth > MAX_SCAN_DEPTH) return;
    DIR* dir = opendir(folder);
    if (!dir) return;
    size_t flen = strlen(folder);
    while (flen > 1 && folder[flen - 1] == '/') flen--;
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        size_t nlen = strlen(d->d_name);
        char* path = (char*)malloc(flen + 1 + nlen + 1);
        if (!path) continue;
        memcpy(path, folder, flen);
        path[flen] = '/';
        memcpy(path + flen + 1, d->d_name, nlen + 1);
        struct stat st;
        // stat follows symbolic links, so a linked folder is scanned like a real one and the depth
        // limit ends a loop of links. A link that leads nowhere fails here and is skipped.
        if (stat(path, &st) != 0) {
            free(path);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            scan_folder(path, root_length, priority, depth + 1);
            free(path);
            continue;
        }
        FileIndexEntry e;
        e.path = path;
        // The name is the tail of path, not a block of its own. With the root "/g/data/" of 8
        // characters, "/g/data/maps/a.txt" gets the name "maps/a.txt". This works because the
        // folder's trailing '/' is stripped and exactly one is put back.
        e.name = path + (root_length <= strlen(path) ? root_length : strlen(path));
        e.offset = 0;
        // The field is a signed 32-bit number, so a larger file is entered with the largest size
        // it can hold.
        e.size = st.st_size > 2147483647 ? 2147483647 : (int32_t)st.st_size;
        e.priority = priority;
        add_entry(&e);
    }
    closedir(dir);
}

void sort_entries() {
    heap_sort(file_index.entries.data, file_index.entries.count, sizeof(FileIndexEntry),
              compare_index_entries);
}

FileIndexEntry* entry_at(int i) {
    return grow_array_item<FileIndexEntry>(&file_index.entries, i);
}

// A data name's path in a root; NULL when it would be too long.
char* root_path(const char* root, const char* rest) {
    if (strlen(root) + strlen(rest) > MAX_NAME_PATH) return nullptr;
    return concat(root, rest);
}

}  // namespace

// ---- roots and paths --------------------------------------------------------

const char* data_root(int index) {
    make_roots();
    if (index < 0 || index >= file_index.root_count) return nullptr;
    return file_index.roots[index];
}

char* join_path(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    // The result is never longer than the two parts together, since characters are replaced or
    // dropped but none are added.
    size_t n = strlen(a) + strlen(b);
    char* t = (char*)malloc(n + 1);
    if (!t) return nullptr;
    size_t k = 0;
    for (const char* part : {a, b}) {
        for (const char* p = part; *p; p++) {
            char c = (*p == '\\') ? '/' : *p;
            // The test looks at the text written so far, so it also works across the join: "a/"
            // and "/b" give "a/b".
            if (c == '/' && k > 0 && t[k - 1] == '/') continue;
            t[k++] = c;
        }
    }
    t[k] = 0;
    return t;
}

int is_write_mode(const char* mode) {
    return !strchr(mode, 'r') || strchr(mode, '+');
}

// Only modes with 'w' go through a temporary file. Appending and "r+" work on the file itself, and
// the ".gz" variant is tried only for reading.
int open_file_path(Stream* s, const char* path, const char* mode) {
    if (!path || !mode) return 0;
    bool write = is_write_mode(mode);
    if (write && strlen(path) <= MAX_PLAIN_PATH) make_folders_on(path);
    if (write && strchr(mode, 'w')) {
        // A new file: written under a temporary name, renamed when closed.
        char* temp = concat(path, ".tmp");
        char* final_path = strdup(path);
        FILE* f = (temp && final_path) ? fopen(temp, mode) : nullptr;
        if (!f) {
            free(temp);
            free(final_path);
            return 0;
        }
        if (!setup_stream(s, f, 0, PLAIN_LIMIT)) {
            // A failed open must not leave an empty temporary file behind.
            remove(temp);
            free(temp);
            free(final_path);
            return 0;
        }
        // The stream keeps both names from here on, so they are not freed on this path.
        s->temp_path = temp;
        s->final_path = final_path;
        return 1;
    }
    FILE* f = fopen(path, mode);
    // A folder counts as a missing file, so the ".gz" variant still gets its turn.
    if (f && !write && !not_a_folder(f)) {
        fclose(f);
        f = nullptr;
    }
    bool compressed = false;
    if (!f && !write && strlen(path) + 3 <= MAX_PLAIN_PATH) {
        char* gz = concat(path, ".gz");
        if (gz) {
            f = fopen(gz, mode);
            if (f && !not_a_folder(f)) {
                fclose(f);
                f = nullptr;
            }
            free(gz);
            compressed = (f != nullptr);
        }
    }
    if (!f) return 0;
    if (!setup_stream(s, f, 0, PLAIN_LIMIT)) return 0;
    if (compressed && !begin_gzip(s)) {
        fclose(s->file);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

// The roots are tried directly on disk first, with the exact spelling, so a file there wins over
// any archive member. The index comes second and ignores case, so it can find "Maps/a.txt" for
// "@maps/a.txt".
int open_data_file(Stream* s, const char* name, const char* mode) {
    if (!name || !mode) return 0;
    build_file_index();
    if (name[0] != '@') return open_file_path(s, name, mode);
    const char* rest = name + 1;
    for (int r = 0; r < file_index.root_count; r++) {
        char* path = root_path(file_index.roots[r], rest);
        if (!path) continue;
        int ok = open_file_path(s, path, mode);
        free(path);
        if (ok) return 1;
    }
    // Index entries are opened for reading only, so a write that no root accepted fails here.
    if (is_write_mode(mode)) return 0;

    int plain = find_index_entry(rest);
    int packed = -1;
    char* gz_name = concat(rest, ".gz");
    if (gz_name) {
        packed = find_index_entry(gz_name);
        free(gz_name);
    }
    int chosen = plain;
    bool compressed = false;
    // The variant with the lower priority number wins, and the plain file wins a tie. A ".gz" file
    // in root 1 is taken before a plain member of archive 3, as 1 < 3.
    if (packed >= 0 && (plain < 0 || entry_at(packed)->priority < entry_at(plain)->priority)) {
        chosen = packed;
        compressed = true;
    }
    if (chosen < 0) return 0;
    const FileIndexEntry* e = entry_at(chosen);
    FILE* f = fopen(e->path, "rb");
    if (!f) return 0;
    // Offset and size confine the stream to one member; for a loose file they cover the file from
    // its start.
    if (!setup_stream(s, f, e->offset, (uint32_t)e->size)) return 0;
    if (compressed && !begin_gzip(s)) {
        fclose(s->file);
        s->file = nullptr;
        return 0;
    }
    return 1;
}

// ---- the file index ---------------------------------------------------------

void build_file_index() {
    if (file_index.built) return;
    file_index.built = true;
    make_roots();
    file_index.entries.element_size = sizeof(FileIndexEntry);
    for (int r = 0; r < file_index.root_count; r++) {
        const char* root = file_index.roots[r];
        scan_folder(root, strlen(root), r, 0);
    }
    // This first sort fixes the order in which archives are numbered, so it doesn't depend on how
    // the system lists folders. Of two archives with the same name, the one in the lower root
    // comes first and gets the lower number.
    sort_entries();

    // Archives are counted on from the roots, so a loose file always ranks before a member of the
    // same name. With two roots the first archive is number 2 and the next is 3.
    int32_t number = file_index.root_count;
    // The count is taken before members are appended to the same array, so the loop visits loose
    // files only and an archive inside an archive is not opened.
    int loose = file_index.entries.count;
    for (int i = 0; i < loose; i++) {
        FileIndexEntry* e = entry_at(i);
        if (strlen(e->name) < 5 || !ends_with_ignoring_case(e->name, ".saf")) continue;
        // Path and size are read out before the call, because appending members can move the array
        // that e points into.
        const char* path = e->path;
        int32_t size = e->size;
        FILE* f = fopen(path, "rb");
        if (f) {
            read_archive_directory(f, size, path, number, &file_index.entries);
            fclose(f);
        }
        // An archive that can't be opened still uses up its number.
        number++;
    }
    // The members were appended at the end; the binary search and the removal of duplicates below
    // both need the whole array in order.
    sort_entries();

    int count = file_index.entries.count;
    file_index.names = (const char**)malloc(sizeof(const char*) * (size_t)(count + 1));
    if (file_index.names) {
        int n = 0;
        for (int i = 0; i < count; i++) {
            const char* name = entry_at(i)->name;
            // Equal names are neighbours after the sort, so comparing with the last one kept is
            // enough. The spelling that stays is that of the entry with the lowest priority
            // number.
            if (n > 0 && compare_names(file_index.names[n - 1], name) == 0) continue;
            file_index.names[n++] = name;
        }
        file_index.names[n] = nullptr;
    }
}

int find_index_entry(const char* name) {
    if (!name) return -1;
    // Narrows to the first entry that is not less than name, which among equal names is the one
    // with the lowest priority number. For "b" in a, b, b, c the range goes from 0..4 to 0..2,
    // 0..1 and 1..1, giving entry 1.
    int lo = 0, hi = file_index.entries.count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (compare_names(entry_at(mid)->name, name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < file_index.entries.count && compare_names(entry_at(lo)->name, name) == 0) return lo;
    return -1;
}

const FileIndexEntry* index_entry(int number) {
    return entry_at(number);
}

// Doesn't build the index, so it gives 0 until one of the functions that do has run.
int index_entry_count() {
    return file_index.entries.count;
}

const char* const* list_data_files() {
    // Stands in when the names array could not be allocated, so callers can always walk the result
    // up to its NULL.
    static const char* none[1] = {nullptr};
    build_file_index();
    return file_index.names ? file_index.names : none;
}

int describe_index_entry(int number, char* buffer, int size) {
    build_file_index();
    const FileIndexEntry* e = entry_at(number);
    if (!e || !buffer || size < 1) return 0;
    // One byte is kept for the NUL, and k never passes room, so room - k can't wrap. With size 8,
    // "a.txt" takes 5 bytes and the arrow is cut to 2, giving "a.txt -".
    size_t room = (size_t)size - 1, k = 0;
    for (const char* part : {(const char*)e->name, " -> ", (const char*)e->path}) {
        size_t n = strlen(part);
        if (n > room - k) n = room - k;
        memcpy(buffer + k, part, n);
        k += n;
    }
    buffer[k] = 0;
    return 1;
}

// ---- renaming ---------------------------------------------------------------

int rename_data_file(const char* old_name, const char* new_name) {
    if (!old_name || !new_name) return 0;
    const char* root = data_root(0);
    char* paths[2] = {nullptr, nullptr};
    const char* names[2] = {old_name, new_name};
    for (int i = 0; i < 2; i++) {
        if (names[i][0] == '@')
            paths[i] = root ? root_path(root, names[i] + 1) : nullptr;
        else if (strlen(names[i]) <= MAX_NAME_PATH)
            paths[i] = strdup(names[i]);
    }
    // rename() replaces the new name in one step: there is never a moment
    // without a file of that name, and a failed rename keeps it.
    int ok = paths[0] && paths[1] && rename(paths[0], paths[1]) == 0;
    // The rename is done either way; a folder that can't be synced leaves
    // only its durability in doubt, not the result.
    if (ok) sync_folder_of(paths[1]);
    free(paths[0]);
    free(paths[1]);
    return ok;
}

int sync_folder_of(const char* path) {
    if (!path) return 0;
    const char* slash = strrchr(path, '/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    char* folder = !slash ? strdup(".") : slash == path ? strdup("/") : strndup(path, (size_t)(slash - path));
    int fd = folder ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    free(folder);
    if (fd < 0) return 0;
    int ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// ---- start-up ---------------------------------------------------------------

int find_game_data() {
    const char* root0 = data_root(0);
    if (root0) {
        make_folders_on(root0);
        char naming[1024];
        snprintf(naming, sizeof(naming), "VELK_LOGFILE=%slastlog.txt", root0);
        // A naming message is never formatted by the log.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        velk_log(naming);
#pragma GCC diagnostic pop
    }
    const char* expected = expected_digests.base_archive;
    for (int r = 0;; r++) {
        const char* root = data_root(r);
        if (!root) break;
        // 8 is the length of "zzzz.saf".
        if (strlen(root) + 8 > MAX_PLAIN_PATH) continue;
        char path[MAX_PLAIN_PATH + 1];
        snprintf(path, sizeof(path), "%szzzz.saf", root);
        FILE* f = fopen(path, "rb");
        if (!f) continue;
        DigestContext ctx;
        begin_digest(&ctx);
        unsigned char block[65536];
        // Only the first 1048576 bytes are digested, in up to 16 full blocks; a shorter file is
        // digested whole. The expected digest has to be made over the same range.
        size_t left = 1048576;
        while (left > 0) {
            size_t n = fread(block, 1, left < sizeof(block) ? left : sizeof(block), f);
            if (n == 0) break;
            add_to_digest(&ctx, block, n);
            left -= n;
        }
        finish_digest(&ctx);
        fclose(f);
        // A file with another digest doesn't end the search: the next root is tried. Without an
        // expected digest no root is accepted.
        if (expected && digest_matches_hex(expected, ctx.digest)) return 1;
    }
    return 0;
}

void open_home_folder() {
    const char* root0 = data_root(0);
    if (!root0) return;
    size_t n = strlen(root0);
    if (n > MAX_PLAIN_PATH) return;
    make_folders_on(root0);
    char path[MAX_PLAIN_PATH + 1];
    memcpy(path, root0, n + 1);
    while (n > 1 && path[n - 1] == '/') path[--n] = 0;
    // The folder goes to xdg-open as its one argument; no shell is involved.
    char program[] = "xdg-open";
    char* argv[] = {program, path, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
        int status;
        // Waiting collects the finished child so that it doesn't remain as a zombie; the caller is
        // held up until xdg-open ends. A signal only interrupts the wait, so it is started again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        velk_log("Can't run xdg-open\n");
    }
}

// ---- outside names ----------------------------------------------------------

int is_safe_data_name(const char* name) {
    if (!name) return 0;
    if (name[0] == '!') name++;
    if (name[0] != '@') return 0;
    const char* p = name + 1;
    if (*p == 0 || *p == '/') return 0;
    if (strchr(p, '\\')) return 0;
    // Checks one segment per turn. "@maps/../x" passes "maps" and is refused at "..", while "..b"
    // is an ordinary name because only the exact two dots match.
    while (*p) {
        const char* end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == 0) return 0;                                 // "a//b", "a/"
        if (len == 2 && p[0] == '.' && p[1] == '.') return 0;   // ".."
        if (!end) break;
        p = end + 1;
        if (*p == 0) return 0;                                  // trailing '/'
    }
    return 1;
}

int check_outside_name(const char* name) {
    if (!is_safe_data_name(name)) {
        char shown[256];
        size_t k = 0;
        // Control characters become '?' so that the name can't break up the message line, and at
        // most 255 characters are shown.
        for (const char* p = name ? name : "(none)"; *p && k < sizeof(shown) - 1; p++)
            shown[k++] = ((unsigned char)*p < 32 || *p == 127) ? '?' : *p;
        shown[k] = 0;
        char line[400];
        snprintf(line, sizeof(line), "Warning: refused file name %s\n", shown);
        show_message(line);
        return 0;
    }
    return 1;
}

Stream* open_outside_name(const char* name, const char* mode) {
    if (!check_outside_name(name)) return nullptr;
    // The check skipped the same "!", so the text opened is exactly the text that was checked.
    if (name[0] == '!') name++;
    return open_stream(name, mode);
}

// The entries go first, while root_count still tells which block each of them owns. Lists and
// entries handed out earlier are no longer valid afterwards.
void reset_file_system_for_tests() {
    for (int i = 0; i < file_index.entries.count; i++) {
        FileIndexEntry* e = entry_at(i);
        if (e->priority < file_index.root_count)
            free(e->path);
        else
            free(e->name);
    }
    grow_array_free(&file_index.entries);
    free(file_index.names);
    for (char*& r : file_index.roots) {
        free(r);
        r = nullptr;
    }
    file_index = FileIndexState{{nullptr, nullptr}, 0, false, false,
                                {nullptr, 0, 0, (int)sizeof(FileIndexEntry)}, nullptr};
}
