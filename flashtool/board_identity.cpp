#include "flashtool/board_identity.h"

#include "ecaccess/chip_family.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

BoardIdentity boardIdentity{};

void ClearBoardIdentity() {
    boardIdentity = {};
}

void NoteChip(const EcConnection* conn) {
    boardIdentity.chipKnown = true;
    boardIdentity.chipId = conn->chipId;
    boardIdentity.chipRev = conn->chipRev;
    boardIdentity.family = FamilyLabel(FamilyOf(conn->chipId));
}

void NoteEngineKind(const EcConnection* conn, int32_t flashTypeOption) {
    BoardIdentity& b = boardIdentity;
    b.engineKnown = true;
    b.flashType = ChooseFlashType(conn, flashTypeOption);
    b.engineForced = flashTypeOption != kFlashTypeAuto;
    b.engine = FlashTypeName(b.flashType);
    b.reserved = b.flashType == kFlashTypeBsc;
    b.reservedStart = 0;
    b.reservedEnd = b.reserved ? kBootstrapCodeEnd : 0;
}

void NoteSpiPart(const SpiFlashDesc& desc) {
    BoardIdentity& b = boardIdentity;
    b.flashKnown = true;
    plat::CopyText(b.part, sizeof b.part, desc.model);
    b.partIdKnown = true;
    b.partId = desc.jedecId;
    b.flashSize = desc.flashSize;
    b.sectorSize = desc.sectorSize;
}

void NoteEmbeddedFlash(const EcConnection* conn) {
    BoardIdentity& b = boardIdentity;
    b.flashKnown = true;
    plat::CopyText(b.part, sizeof b.part, "embedded");
    b.partIdKnown = false;
    b.partId = 0;
    b.flashSize = IsEbdFlashChip(conn) ? conn->map.efSize : 0;
    b.sectorSize = conn->map.efPageStride;
}

void NoteEngine(FlashEngine* engine) {
    if (boardIdentity.flashType == kFlashTypeSpi)
        NoteSpiPart(SpiState(engine)->desc);
    else
        NoteEmbeddedFlash(engine->conn);
}
