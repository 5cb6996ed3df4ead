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

int WriteSpiStatus(const SpiFlash& flash, uint8_t value) {
    return flash.Send(flash.desc.opWrsr, kSpiNoAddress, &value, 1) && WaitFlashReady(flash);
}

int SendEwsr(const SpiFlash& flash) {
    if (!flash.desc.useEwsr) return 1;
    return flash.Command(flash.desc.opEwsr);
}

int WaitFlashReady(const SpiFlash& flash) {
    uint32_t start = plat::Seconds();
    for (;;) {
        uint8_t status = 0;
        if (!ReadSpiStatus(flash, &status)) return 0;
        if (!(status & kSpiStatusBusy)) return 1;
        if (plat::Seconds() - start > kFlashReadySeconds) break;
    }
    ReportError("WaitFlashReady() time out !\n");
    return 0;
}

int UnprotectSpiFlash(const SpiFlash& flash) {
    uint8_t status = 0;
    return WriteEnable(flash) && ReadSpiStatus(flash, &status) && SendEwsr(flash) &&
           WriteSpiStatus(flash, status & kSpiUnprotectMask) && WriteEnable(flash);
}
