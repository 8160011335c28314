// For the suite: loads data/app.so as the host does (into a scope of its
// own), makes its exports global as the app does before it loads a module,
// then loads each module beside it with every symbol bound at once. A name a
// module takes from the app that app.so keeps to itself fails the load, and
// the check, with the loader's message naming it.
#include <dlfcn.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_module_check <data folder>\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::string app = std::string(argv[1]) + "/app.so";
    if (!dlopen(app.c_str(), RTLD_LAZY | RTLD_LOCAL) || !dlopen(app.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_GLOBAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    for (const char *module : {"viewers.so", "media.so"}) {
        const std::string path = std::string(argv[1]) + '/' + module;
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        std::printf("%s: every symbol bound\n", module);
    }
    return 0;
}
