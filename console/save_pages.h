// Saving every page of the connected chip to one text file: the blocks of console/page_block.h
// for each visible page of the layout that the connection can address, in table order, each
// holding the page's whole region.
#pragma once

#include <string>

#include "ecaccess/ec_connection.h"
#include "platform/platform.h"

// Saves the pages of the layout chosen by `oldLayout` to `path`, replacing it only once the
// file is complete; a page the connection cannot address is left out, with a line that says
// so. 1 when every other page was read and the file is in place. 0 after a line that
// says why: the target cannot be written (nothing is read then), a page could not be read (its
// block shows "??"; the file, with every other page, is still saved), or the EC no longer
// answered as the chip that was opened (nothing is saved, since any page may hold bytes the
// chip never sent).
int SaveAllPages(EcConnection* conn, const char* path, int oldLayout);

// The file name of the console's save command, from the local time: EcMem_MMDD_hhmmss.txt.
std::string TimeStampedSaveName(const plat::DateTime& now);
