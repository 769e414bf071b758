// SPDX-License-Identifier: MIT
// The default English phrase table and its loading into the phrase table.
#include "i18n/phrases.h"

namespace twinfold {
namespace {

const TDefaultPhrase kDefaultPhrases[] = {
    {1, "&nbsp;compare with&nbsp;"},
    {2, "Operation aborted!"},
    {3, "Operation completed.&nbsp;"},
    {4, "&nbsp;files were deleted!"},
    {5, "First of all you need to select a file!"},
    {6, "Delete file&nbsp;"},
    {7, "&nbsp;files were found!"},
    {8, "List of the files is empty"},
    {9, "Do you really want to delete files of the whole group which are:&nbsp;"},
    {10, "Please note that you will lost an unique file with all duplicates!"},
    {11, "Please select files for deleting them"},
    {12, "Please select files for save them in the list"},
    {13, "Please specify places for search in!"},
    {14, "Do you really want to terminate search process?"},
    {15, "Do you really want to terminate an operation of deleting files?"},
    {30, "Open"},
    {31, "Open with"},
    {32, "Show in folder"},
    {33, "Copy path"},
    {34, "Properties"},
    {35, "No application is registered to open this file:"},
    {36, "The file no longer exists:"},
    {37, "The file could not be opened:"},
    {38, "The web page could not be opened:"},
    {39, "The help page was found in none of these places:"},
    {40, "The help page could not be read:"},
    {41, "The folder could not be opened:"},
    {42, "Twinfold Help"},
    {43, "Places for search in"},
    {50, "File Mask:"},
    {51, "&Start search"},
    {52, "Add new place for search in.."},
    {53, "Files with the same content"},
    {54, "Save to list"},
    {55, "Delete files"},
    {56, "Remove from the list"},
    {57, "Change directory..."},
    {58, "Text files|*.txt"},
    {59, "File"},
    {60, "Properties.."},
    {61, "View"},
    {62, "Launch.."},
    {63, "Exit"},
    {64, "Parameters"},
    {65, "File mask"},
    {66, "Image files"},
    {67, "Video files"},
    {68, "Musical files"},
    {69, "Documents"},
    {70, "Compressed files"},
    {71, "Any files"},
    {72, "Languages"},
    {73, "Operations"},
    {74, "Start search"},
    {75, "Delete files"},
    {76, "Save to list..."},
    {77, "Mark"},
    {78, "Select all files"},
    {79, "Unselect all files"},
    {80, "Invert selection"},
    {81, "Select duplicates only"},
    {82, "Select duplicates with the same name"},
    {83, "Help"},
    {84, "Korvane home page"},
    {85, "Feedback and Technical support"},
    {86, "About"},
    {87, "Name"},
    {88, "Date of last modification"},
    {89, "Size"},
    {90, "CRC"},
    {91, "Location"},
    {100, "Information"},
    {101, "These files can't be deleted due to some errors"},
    {102, "&Ok"},
    {103, "Properties of&nbsp;"},
    {104, "Name:"},
    {105, "Folder:"},
    {106, "Size:"},
    {107, "&nbsp;bytes"},
    {108, "Type:"},
    {109, "Modified:"},
    {110, "Status changed:"},
    {111, "Owner:"},
    {112, "Group:"},
    {113, "Permissions:"},
    {114, "Links:"},
    {115, "Device:"},
    {116, "Inode:"},
    {117, "This file no longer exists."},
    {118, "&Close"},
    {150, "FeedBack and Technical Support"},
    {151, "Contact us..."},
    {152, "&OK"},
    {200, "The search was stopped by an error:"},
};

}  // namespace

std::span<const TDefaultPhrase> DefaultPhrases() { return kDefaultPhrases; }

void LoadDefaultPhrases(TClassTranslator& translator) {
    translator.FReplaceNbsp = true;
    for (const TDefaultPhrase& phrase : kDefaultPhrases) {
        translator.SetPhrase(phrase.Number, phrase.Text);
    }
}

void LoadDefaultPhrases() { LoadDefaultPhrases(Translator); }

}  // namespace twinfold
