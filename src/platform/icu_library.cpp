// SPDX-License-Identifier: MIT
// dlopen of ICU's libraries by the names of this build's ICU version, and dlsym of its
// versioned function names (ucol_open is ucol_open_72 for ICU 72).
#include "platform/icu_library.h"

#include <dlfcn.h>
#include <unicode/uversion.h>

#include <stdexcept>
#include <string>

namespace twinfold {
namespace {

// Two steps, because # makes a string of its argument unexpanded: the outer macro lets the
// preprocessor put in the versioned name that ICU's headers define, and the inner one quotes the
// result. With one step, dlsym would be asked for the plain ucol_open.
#define TWINFOLD_NAME_OF(function) TWINFOLD_NAME_OF_EXPANDED(function)
#define TWINFOLD_NAME_OF_EXPANDED(function) #function

constexpr int kLoadAttempts = 3;

void* Library(const char* name) {
    // RTLD_GLOBAL: the other ICU libraries that load later find their symbols.
    void* library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
    // The loader gives up on a read that a busy network file system interrupts; a library that
    // is not there is not there the next time either.
    for (int attempt = 1; library == nullptr && attempt < kLoadAttempts; ++attempt)
        library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) throw std::runtime_error(std::string("cannot load ") + name);
    return library;
}

// TFunction comes from the field, declared with the type of ICU's own function, so the cast
// restores the right signature. Nothing checks that name and field belong together: u_toupper and
// u_tolower, of one type, could be swapped unnoticed.
template <class TFunction>
void Find(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    if (function == nullptr) throw std::runtime_error(std::string("ICU has no ") + name);
}

TIcuFunctions Load() {
    void* common = Library("libicuuc.so." U_ICU_VERSION_SHORT);
    void* i18n = Library("libicui18n.so." U_ICU_VERSION_SHORT);
    TIcuFunctions f;
    Find(i18n, TWINFOLD_NAME_OF(ucol_open), f.OpenCollator);
    Find(i18n, TWINFOLD_NAME_OF(ucol_setStrength), f.SetStrength);
    Find(i18n, TWINFOLD_NAME_OF(ucol_getAttribute), f.GetAttribute);
    Find(i18n, TWINFOLD_NAME_OF(ucol_strcoll), f.Collate);
    Find(i18n, TWINFOLD_NAME_OF(ucol_getSortKey), f.GetSortKey);
    Find(i18n, TWINFOLD_NAME_OF(ucol_getTailoredSet), f.GetTailoredSet);
    Find(i18n, TWINFOLD_NAME_OF(ucol_openElements), f.OpenElements);
    Find(i18n, TWINFOLD_NAME_OF(ucol_next), f.NextElement);
    Find(i18n, TWINFOLD_NAME_OF(ucol_closeElements), f.CloseElements);
    Find(i18n, TWINFOLD_NAME_OF(ucol_primaryOrder), f.PrimaryOrder);
    Find(common, TWINFOLD_NAME_OF(uset_close), f.CloseSet);
    Find(common, TWINFOLD_NAME_OF(uset_getItemCount), f.SetItemCount);
    Find(common, TWINFOLD_NAME_OF(uset_getItem), f.SetItem);
    Find(common, TWINFOLD_NAME_OF(u_strFromUTF8WithSub), f.FromUtf8);
    Find(common, TWINFOLD_NAME_OF(u_toupper), f.ToUpper);
    Find(common, TWINFOLD_NAME_OF(u_tolower), f.ToLower);
    Find(i18n, TWINFOLD_NAME_OF(uplrules_open), f.OpenPluralRules);
    Find(i18n, TWINFOLD_NAME_OF(uplrules_select), f.SelectPlural);
    Find(i18n, TWINFOLD_NAME_OF(uplrules_close), f.ClosePluralRules);
    return f;
}

}  // namespace

const TIcuFunctions& Icu() {
    // Callers that arrive during the load wait for it. When Load throws, the static stays unset
    // and the next call tries again.
    static const TIcuFunctions functions = Load();
    return functions;
}

}  // namespace twinfold
