#pragma once
// The library screens of the main window's sections: albums, artists,
// tracks, smart lists, duplicates, sample rates and folders, built over the
// real library and player and kept up to date with the library's changes.
// Main thread.

#include <string>

#include "Records/AppNav.h"
#include "UI/Pages/PageContext.h"

class QWidget;

namespace quavel::LibraryPages {

// True for the sections whose page the window's search text narrows: albums,
// artists, tracks and the smart lists.
bool searches(const SidebarItem& item);

// The section's page, or null for sections built elsewhere.
QWidget* make(const SidebarItem& item, const PageContext& context, const std::string& search, QWidget* parent);

// The album grid of one genre: the albums whose main genre is exactly its
// name, in library order, following the library.
QWidget* genre(const std::string& name, const PageContext& context, QWidget* parent);

}  // namespace quavel::LibraryPages
