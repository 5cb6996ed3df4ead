// The normal code as the bootstrap code checks it (its checksum command): the header at 0x1040
// (the signature "FWHD", the length of the code from 0x1000 and its 16-bit byte sum) and that
// sum. The job checks the same in the image files before the flash is touched, so that an image
// the bootstrap code would refuse is refused before anything is erased, not after the whole
// write.
#pragma once

#include "flashtool/flash_job.h"

// 1 when the write regions' files give the normal code a good header and checksum, or do not
// give every byte the bootstrap code checks (the flash keeps the others, which are not read
// here); 0, after one line, when they hold no header or a checksum that does not match, or a file
// could not be read.
int CheckNormalCodeImage(FlashJob* job);
