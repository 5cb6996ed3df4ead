// The SPI flash's status register commands.
#include "flashtool/spi_status.h"

#include "flashtool/report_error.h"
#include "platform/platform.h"

int ReadSpiStatus(const SpiFlash& flash, uint8_t* status) {
    return flash.Transact(flash.desc.opRdsr, kSpiNoAddress, 0, status, 1, SpiDir::Read);
}

int WriteEnable(const SpiFlash& flash) {
    uint8_t status = 0;
    if (!flash.Command(flash.desc.opWren) || !ReadSpiStatus(flash, &status)) return 0;
    if (!(status & kSpiStatusWel)) {
        ReportError("sts.WEL=0 after WriteEnable()\n");
        return 0;
    }
    if (status & kSpiStatusBusy) {
        ReportError("sts.BUSY=1 after WriteEnable()\n");
        return 0;
    }
    return 1;
}

int WriteSpiStatus(const SpiFlash& flash, uint8_t value, uint8_t* after) {
    return flash.Send(flash.desc.opWrsr, kSpiNoAddress, &value, 1) && WaitFlashReady(flash, after);
}

int SendEwsr(const SpiFlash& flash) {
    if (!flash.desc.useEwsr) return 1;
    return flash.Command(flash.desc.opEwsr);
}

int WaitFlashReady(const SpiFlash& flash, uint8_t* last) {
    uint32_t start = plat::Seconds();
    for (;;) {
        uint8_t status = 0;
        if (!ReadSpiStatus(flash, &status)) return 0;
        if (last) *last = status;
        if (!(status & kSpiStatusBusy)) return 1;
        if (plat::Seconds() - start > kFlashReadySeconds) break;
    }
    ReportError("WaitFlashReady() time out !\n");
    return 0;
}

int WaitCarriedOut(const SpiFlash& flash, const char* what) {
    uint8_t status = 0;
    if (!WaitFlashReady(flash, &status)) return 0;
    if (!(status & kSpiStatusWel)) return 1;
    ReportError("sts.WEL=1 after %s\n", what);
    return 0;
}

// The status read that ends the status write's wait shows what the part took.
int UnprotectSpiFlash(const SpiFlash& flash) {
    uint8_t status = 0;
    uint8_t after = 0;
    if (!WriteEnable(flash) || !ReadSpiStatus(flash, &status) || !SendEwsr(flash) ||
        !WriteSpiStatus(flash, status & kSpiUnprotectMask, &after)) {
        return 0;
    }
    if (after & kSpiBlockProtect) {
        ReportError("SPI flash %s: write protection is on (sts=0x%02X).\n", flash.desc.model,
                    after);
        return 0;
    }
    return WriteEnable(flash);
}
