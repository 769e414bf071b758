// SPDX-License-Identifier: MIT
// The places panel as assistive technology sees it: a list whose items are the places and the
// command row, each with its caption as name and an action (press: the place's menu, or adding
// a place; a place also offers its removal, and its protection as a check state that its
// toggle action changes).
#pragma once

namespace twinfold {

class TPlacesPanel;
struct TPlaceRow;

// Registers the panel's accessible interface with Qt; idempotent.
void InstallPlacesPanelAccessibility();

// What the panel tells the accessible side about its rows.
void PlaceInserted(TPlacesPanel* panel, int index);
void PlaceRemoving(TPlacesPanel* panel, const TPlaceRow* category, int index);
void PlaceRenamed(TPlacesPanel* panel, int index);
void PlaceStateChanged(TPlacesPanel* panel, int index);

}  // namespace twinfold
