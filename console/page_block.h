// One page's block of a saved page file: its name, the column header, one row per started 16
// bytes ("%04X " with every digit of the address, then "%02X " per byte) and a line of 52
// dashes. Lines end with CR LF, rows keep their trailing space.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/page_tables.h"

// `bytes` holds the page's whole region, PageLength(page) bytes.
void AppendPageBlock(std::string& text, const PageDef& page, std::span<const uint8_t> bytes);
// The block of a page whose read failed: the same rows, with "??" in place of every byte, so
// that it can never be taken for the chip's data.
void AppendUnreadPageBlock(std::string& text, const PageDef& page);
