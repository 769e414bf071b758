// SPDX-License-Identifier: MIT
// GIO's application registry and launcher, wrapped for the window.
#include "ui/desktop/desktop_applications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <memory>

#include "platform/path_text.h"

namespace twinfold {

namespace {

// Starts desktop applications on files and addresses through GIO, and lists those that can open a
// file. Opening a file begins with ContentTypeOf, whose outcome decides whether to go on; then an
// application is picked, by default or by id, and Launch starts it. ApplicationsForFile offers the
// ids that OpenWithApplication takes. The deleters here let unique_ptr release GLib objects,
// errors and texts on early returns too.
struct TUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using TOwned = std::unique_ptr<T, TUnref>;

struct TFreeError {
    void operator()(GError* error) const { g_error_free(error); }
};
using TError = std::unique_ptr<GError, TFreeError>;

struct TFreeText {
    void operator()(gchar* text) const { g_free(text); }
};
using TText = std::unique_ptr<gchar, TFreeText>;

// Copies the message, so a caller may pass a temporary TError that frees the error when the
// statement ends. A null error gives Failed without a text.
TOpenOutcome Failure(const GError* error) {
    TOpenOutcome outcome;
    outcome.Result = TOpenResult::Failed;
    if (error != nullptr) outcome.Error = QString::fromUtf8(error->message);
    return outcome;
}

// Runs in the started program's process between fork and exec: only chdir, which is safe
// there. A folder that vanished leaves the program in ours.
void EnterFolder(gpointer folder) {
    if (chdir(static_cast<const char*>(folder)) != 0) return;
}

// Starts the application on the file, in the file's folder unless the desktop entry names a
// working folder of its own.
TOpenOutcome Launch(GAppInfo* application, const std::string& path, const std::string& type) {
    // GLib wants this null beforehand and sets it only on failure, so only the failing paths have
    // an error to free.
    GError* raw = nullptr;
    TOwned<GAppLaunchContext> context(g_app_launch_context_new());
    bool started = false;
    // Desktop entries take their own launch call because it accepts a setup function for the
    // child, which g_app_info_launch does not.
    if (G_IS_DESKTOP_APP_INFO(application)) {
        GDesktopAppInfo* entry = G_DESKTOP_APP_INFO(application);
        TText uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
        if (!uri) return Failure(TError(raw).get());
        // A list of one element on the stack that only borrows the text: uri has to outlive the
        // launch, and the list must not be freed.
        GList uris{uri.get(), nullptr, nullptr};
        // Worked out before the fork, since allocating memory in the child is not safe;
        // EnterFolder only reads this buffer.
        const std::string folder = FolderOf(path);
        const bool ownFolder = g_desktop_app_info_has_key(entry, "Path");
        started = g_desktop_app_info_launch_uris_as_manager(
            entry, &uris, context.get(), G_SPAWN_SEARCH_PATH, ownFolder ? nullptr : EnterFolder,
            const_cast<char*>(folder.c_str()), nullptr, nullptr, &raw);
    } else {
        TOwned<GFile> file(g_file_new_for_path(path.c_str()));
        GList files{file.get(), nullptr, nullptr};
        started = g_app_info_launch(application, &files, context.get(), &raw);
    }
    if (!started) return Failure(TError(raw).get());
    // Result keeps its default, which is the Opened that callers test for after ContentTypeOf.
    TOpenOutcome outcome;
    outcome.Type = QString::fromStdString(type);
    return outcome;
}

// An application without an id counts as a foreign one.
bool IsOwnEntry(GAppInfo* application) {
    const char* id = g_app_info_get_id(application);
    return id != nullptr && std::strcmp(id, kOwnDesktopEntry) == 0;
}

// The type's default application, or when that is Twinfold the first other one registered
// for the type; null when there is none.
GAppInfo* DefaultApplicationFor(const std::string& type, bool& onlyOwn) {
    // Becomes true only when the default is our own entry and no other is registered, so that the
    // caller can tell OwnApplication from NoApplication.
    onlyOwn = false;
    GAppInfo* preferred = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (preferred == nullptr || !IsOwnEntry(preferred)) return preferred;
    g_object_unref(preferred);
    GAppInfo* other = nullptr;
    GList* all = g_app_info_get_all_for_type(type.c_str());
    // The match takes a reference of its own, because freeing the list below drops the one the
    // list holds.
    for (GList* item = all; item != nullptr && other == nullptr; item = item->next)
        if (!IsOwnEntry(G_APP_INFO(item->data))) other = G_APP_INFO(g_object_ref(item->data));
    g_list_free_full(all, g_object_unref);
    onlyOwn = other == nullptr;
    return other;
}

QIcon IconOf(GAppInfo* application) {
    // Borrowed from the application, so it is not put into a TOwned.
    GIcon* icon = g_app_info_get_icon(application);
    if (icon == nullptr) return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        // The names come in order of preference; the first one the current theme has wins.
        for (; names != nullptr && *names != nullptr; ++names) {
            QIcon themed = QIcon::fromTheme(QString::fromUtf8(*names));
            if (!themed.isNull()) return themed;
        }
    } else if (G_IS_FILE_ICON(icon)) {
        TText path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        if (path) return QIcon(QFile::decodeName(path.get()));
    }
    return {};
}

}  // namespace

// Empty when the path cannot become a URI, for example because it is relative.
QString FileUri(const std::string& path) {
    TText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? QString::fromUtf8(uri.get()) : QString();
}

std::string ContentTypeOf(const std::string& path, TOpenOutcome& outcome) {
    outcome = {};
    TOwned<GFile> file(g_file_new_for_path(path.c_str()));
    GError* raw = nullptr;
    TOwned<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                             G_FILE_QUERY_INFO_NONE, nullptr, &raw));
    if (!info) {
        TError error(raw);
        // "Not a directory" counts as gone too: a folder on the way to the file has been replaced
        // by something else.
        const bool gone = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                          g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY);
        outcome = Failure(error.get());
        // Must follow Failure, which sets Result to Failed; the message stays.
        if (gone) outcome.Result = TOpenResult::Gone;
        return {};
    }
    const char* type = g_file_info_get_content_type(info.get());
    outcome.Type = QString::fromUtf8(type != nullptr ? type : "");
    // The text belongs to info, and is copied into the returned string before info is released.
    return type != nullptr ? type : "";
}

QString ContentTypeDescription(const std::string& type) {
    if (type.empty()) return {};
    TText description(g_content_type_get_description(type.c_str()));
    return description ? QString::fromUtf8(description.get()) : QString::fromStdString(type);
}

TOpenOutcome OpenWithDefaultApplication(const std::string& path) {
    TOpenOutcome outcome;
    const std::string type = ContentTypeOf(path, outcome);
    if (outcome.Result != TOpenResult::Opened) return outcome;
    bool onlyOwn = false;
    // With an empty type no lookup takes place and onlyOwn stays false, so the answer is
    // NoApplication.
    TOwned<GAppInfo> application(type.empty() ? nullptr : DefaultApplicationFor(type, onlyOwn));
    if (!application) {
        outcome.Result = onlyOwn ? TOpenResult::OwnApplication : TOpenResult::NoApplication;
        return outcome;
    }
    return Launch(application.get(), path, type);
}

TOpenOutcome OpenWithApplication(const std::string& applicationId, const std::string& path) {
    TOpenOutcome outcome;
    const std::string type = ContentTypeOf(path, outcome);
    if (outcome.Result != TOpenResult::Opened) return outcome;
    TOwned<GDesktopAppInfo> application(g_desktop_app_info_new(applicationId.c_str()));
    if (!application) {
        outcome.Result = TOpenResult::NoApplication;
        return outcome;
    }
    return Launch(G_APP_INFO(application.get()), path, type);
}

std::vector<TApplicationEntry> ApplicationsForFile(const std::string& path) {
    TOpenOutcome outcome;
    const std::string type = ContentTypeOf(path, outcome);
    if (type.empty()) return {};
    std::vector<TApplicationEntry> entries;
    auto add = [&entries](GAppInfo* application, bool isDefault) {
        // Without an id the entry could not be handed to OpenWithApplication later, so it is left
        // out.
        const char* id = g_app_info_get_id(application);
        if (id == nullptr) return;
        for (const TApplicationEntry& known : entries)
            if (known.Id == id) return;
        // The default application is listed even when its entry asks not to be shown.
        if (!isDefault && !g_app_info_should_show(application)) return;
        entries.push_back({id, QString::fromUtf8(g_app_info_get_name(application)),
                           IconOf(application), isDefault});
    };
    TOwned<GAppInfo> preferred(g_app_info_get_default_for_type(type.c_str(), FALSE));
    // Added before the others: it comes first and keeps its default mark, as its second appearance
    // in the full list is dropped by id.
    if (preferred) add(preferred.get(), true);
    GList* all = g_app_info_get_all_for_type(type.c_str());
    for (GList* item = all; item != nullptr; item = item->next) add(G_APP_INFO(item->data), false);
    g_list_free_full(all, g_object_unref);
    return entries;
}

TOpenOutcome OpenAddressWithDefaultApplication(const QString& address) {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(address.toUtf8().constData(), nullptr, &raw))
        return Failure(TError(raw).get());
    return {};
}

}  // namespace twinfold
