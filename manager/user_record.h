// The Vaded-Ede's "V" and "P" actions: the current user's record on a card
// on the screen, or as labelled lines on the printer.
#pragma once

#include "manager/manager.h"

namespace quillet {

// Draws the card, waits for Enter, clears the screen.
void ViewUserRecord(Manager& manager);
// Asks for the printer to be ready, prints the sixteen lines and a form feed.
void PrintUserRecord(Manager& manager);

}  // namespace quillet
