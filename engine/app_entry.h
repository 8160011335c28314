#pragma once
// The C entry point the app library exports. It builds the app's root view
// and returns it; the caller owns the widget.
class QWidget;

struct KxAppContext {
    const char *dataPath; // UTF-8
    int argc;
    const char *const *argv; // UTF-8
};

#define KX_APP_ENTRY_SYMBOL "kx_app_create_view"
extern "C" {
typedef QWidget *(*KxAppCreateView)(const KxAppContext *context);
}
