// linkinfo: reads shell links back through the shell's own link object, the way
// Explorer sees them.
//
//   linkinfo LINK.lnk...    one line of JSON per link: {"path", "target", "arguments",
//                           "folder", "icon", "index", "show", "attributes"}, or {"path",
//                           "error", "attributes"} when it is no link (any file: its
//                           attributes, 4294967295 when missing). Exit code 0.
//   linkinfo --folders      one line of JSON: the shell's folders the links go to.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string Json(const wchar_t* text) {
    std::string out = "\"";
    for (; *text; ++text) {
        const unsigned c = *text;
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void Print(const wchar_t* path) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = file->Load(path, STGM_READ);
    if (FAILED(hr)) {
        printf("{\"path\": %s, \"error\": \"0x%08lx\", \"attributes\": %lu}\n", Json(path).c_str(),
               hr, GetFileAttributesW(path));
    } else {
        wchar_t target[MAX_PATH] = {}, args[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
        int index = 0, show = 0;
        // Raw: the path as stored, not resolved against what the disk holds now.
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetArguments(args, 1024);
        link->GetWorkingDirectory(folder, MAX_PATH);
        link->GetIconLocation(icon, MAX_PATH, &index);
        link->GetShowCmd(&show);
        printf("{\"path\": %s, \"target\": %s, \"arguments\": %s, \"folder\": %s, \"icon\": %s, "
               "\"index\": %d, \"show\": %d, \"attributes\": %lu}\n",
               Json(path).c_str(), Json(target).c_str(), Json(args).c_str(), Json(folder).c_str(),
               Json(icon).c_str(), index, show, GetFileAttributesW(path));
    }
    if (file) file->Release();
    if (link) link->Release();
}

void PrintFolders() {
    const struct {
        const char* name;
        int csidl;
    } folders[] = {
        {"desktop", CSIDL_DESKTOPDIRECTORY}, {"common_desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
        {"programs", CSIDL_PROGRAMS},        {"common_programs", CSIDL_COMMON_PROGRAMS},
        {"startup", CSIDL_STARTUP},          {"common_startup", CSIDL_COMMON_STARTUP},
        {"appdata", CSIDL_APPDATA}};
    const char* sep = "{";
    for (const auto& f : folders) {
        wchar_t path[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, f.csidl, nullptr, 0, path);
        printf("%s\"%s\": %s", sep, f.name, Json(path).c_str());
        sep = ", ";
    }
    printf("}\n");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitialize(nullptr);
    if (argc == 2 && wcscmp(argv[1], L"--folders") == 0) PrintFolders();
    for (int i = 1; i < argc && wcscmp(argv[1], L"--folders") != 0; i++)
        Print(argv[i]);
    fflush(stdout);
    CoUninitialize();
    return 0;
}
