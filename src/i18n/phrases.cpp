// SPDX-License-Identifier: MIT
// The default English phrase table and its loading into the phrase table.
#include "i18n/phrases.h"

namespace twinfold {
namespace {

// Holds the built-in English texts and copies them into a phrase table. Each row pairs a phrase
// number with its text, and loading uses that number directly as the slot, which puts the text in
// the default half of the translator. A text from a language file goes to the other half and wins
// in GetPhrase, so these rows show through only where the language file has none. Numbers may have
// gaps; GetPhrase gives the empty text for those.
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
    {16, "Move files to trash"},
    {17, "Further groups marked completely:&nbsp;"},
    {18, "Move file to trash&nbsp;"},
    {19, "&nbsp;files were moved to the trash!"},
    {20, "The file has changed since the search"},
    {21, "Its folder has changed since the search"},
    {22, "These files can't be moved to the trash due to some errors"},
    {23, "The deletion log could not be written:&nbsp;"},
    {24, "The files were removed, but the deletion log could not be written"},
    {25, "&nbsp;Folders that could not be read:&nbsp;"},
    {26, "Show skipped folders..."},
    {27, "These folders could not be read during the search"},
    {28, "The list could not be saved to&nbsp;"},
    {29, "The operation stopped because of an error:&nbsp;"},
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
    {150, "FeedBack and Technical Support"},
    {151, "Contact us..."},
    {152, "&OK"},
};

}  // namespace

// Views the static table itself, so the span stays valid and its texts still contain "&nbsp;". The
// length comes from the array, so a new row needs no count changed.
std::span<const TDefaultPhrase> DefaultPhrases() { return kDefaultPhrases; }

void LoadDefaultPhrases(TClassTranslator& translator) {
    // Must come before the loop, because SetPhrase replaces the marker while storing: phrase 4 is
    // kept as " files were deleted!". Texts stored earlier would keep theirs.
    translator.FReplaceNbsp = true;
    for (const TDefaultPhrase& phrase : kDefaultPhrases) {
        // The translator needs more phrases than the highest number here, 152. With only 100,
        // number 150 would land in slot 100 + 50, the language text of phrase 50.
        translator.SetPhrase(phrase.Number, phrase.Text);
    }
}

// A language file loaded before this call would keep its "&nbsp;" markers, as the switch would
// still be off.
void LoadDefaultPhrases() { LoadDefaultPhrases(Translator); }

}  // namespace twinfold
