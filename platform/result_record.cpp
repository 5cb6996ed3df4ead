#include "platform/result_record.h"

#include "platform/build_revision.h"
#include "platform/platform.h"

namespace record {
namespace {

constexpr size_t kPathRoom = 260;
constexpr size_t kNameRoom = 24;
constexpr size_t kLineRoom = 240;
constexpr int kMaxOperations = 6;
constexpr int kMaxRegions = 12;
constexpr int kMaxProtected = 4;
constexpr int kMaxImages = 4;

struct Region {
    RegionKind kind;
    uint32_t start, end;
    char path[kPathRoom];
};

struct Block {
    uint32_t start, end;
};

struct Image {
    char path[kPathRoom];
    bool read;
    uint64_t size;
    uint16_t checksum;
};

struct Record {
    const char* program;
    const char* version;

    bool chip;
    uint16_t chipId;
    uint8_t revision;
    char family[kNameRoom];
    bool flashPart;
    char part[kNameRoom];
    uint32_t partId;
    bool flash;
    uint32_t flashSize;
    const char* engine;
    bool eflashIdRead;
    uint8_t eflashId[4];
    bool eflashSized;
    uint32_t eflashSize;

    Operation operations[kMaxOperations];
    int operationCount;
    Region regions[kMaxRegions];
    int regionCount;
    Block protect[kMaxProtected];
    int protectCount;
    Image images[kMaxImages];
    int imageCount;
    char script[kPathRoom];
    char save[kPathRoom];

    bool bench;
    uint64_t predictedUs, portOperations;

    // The output: the line being printed (its text from outside NormalOutput) and the first
    // such line that held more than white space.
    char pending[kLineRoom];
    size_t pendingLength;
    char failure[kLineRoom];
    bool failureSeen;
    int normalDepth;
};

Record rec;

constexpr const char* kOperationNames[] = {"identify", "erase", "update",  "verify", "dump",
                                           "script",   "save",  "console", "help",   "version"};
constexpr const char* kRegionKindNames[] = {"write", "verify", "dump"};

// ---- The JSON text ----------------------------------------------------------------------------

class Json {
  public:
    Json(char* out, size_t cap) : out_(out), cap_(cap) {}

    void Raw(const char* text) {
        while (*text)
            Put(*text++);
    }
    void Key(const char* name) {
        Comma();
        Quoted(name);
        Put(':');
        afterKey_ = true;
    }
    void String(const char* text) {
        Comma();
        Quoted(text);
    }
    void Number(uint64_t value) {
        Comma();
        char digits[24];
        plat::Format(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
        Raw(digits);
    }
    void Hex(uint32_t value, int width) {
        char digits[12];
        plat::Format(digits, sizeof digits, "%0*lX", width, static_cast<unsigned long>(value));
        String(digits);
    }
    void Null() {
        Comma();
        Raw("null");
    }
    void Open(char bracket) {
        Comma();
        Put(bracket);
        fresh_ = true;
    }
    void Close(char bracket) {
        Put(bracket);
        fresh_ = false;
    }
    // The length written, 0 when the text did not fit.
    size_t End() {
        Put('\n');
        if (overflow_ || used_ >= cap_) return 0;
        out_[used_] = '\0';
        return used_;
    }

  private:
    // Values inside an object or array are separated; the first after an opening is not, nor a
    // value right after its key.
    void Comma() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!fresh_ && used_ > 0) Put(',');
        fresh_ = false;
    }
    void Quoted(const char* text) {
        Put('"');
        for (const char* p = text; *p; ++p)
            Escaped(static_cast<unsigned char>(*p));
        Put('"');
    }
    void Escaped(unsigned char c) {
        if (c == '"' || c == '\\') {
            Put('\\');
            Put(static_cast<char>(c));
            return;
        }
        if (c >= 0x20 && c < 0x7F) {
            Put(static_cast<char>(c));
            return;
        }
        // Control characters and bytes outside ASCII (the line must stay valid UTF-8).
        char code[8];
        plat::Format(code, sizeof code, "\\u%04X", c);
        Raw(code);
    }
    void Put(char c) {
        if (used_ + 1 >= cap_) {
            overflow_ = true;
            return;
        }
        out_[used_++] = c;
    }
    char* out_;
    size_t cap_;
    size_t used_ = 0;
    bool overflow_ = false;
    bool fresh_ = true;
    bool afterKey_ = false;
};

void WriteBoard(Json& j) {
    if (!rec.chip && !rec.flash && !rec.flashPart && !rec.eflashIdRead && !rec.eflashSized) return;
    j.Key("board");
    j.Open('{');
    if (rec.chip) {
        j.Key("chipId");
        j.Hex(rec.chipId, 4);
        j.Key("revision");
        j.Hex(rec.revision, 2);
        j.Key("family");
        j.String(rec.family);
    }
    if (rec.flash || rec.flashPart) {
        j.Key("flash");
        j.Open('{');
        if (rec.flashPart) {
            j.Key("part");
            j.String(rec.part);
            j.Key("id");
            j.Hex(rec.partId, 6);
        }
        if (rec.flash) {
            j.Key("size");
            j.Number(rec.flashSize);
            j.Key("engine");
            j.String(rec.engine);
        }
        j.Close('}');
    }
    if (rec.eflashIdRead || rec.eflashSized) {
        j.Key("eflash");
        j.Open('{');
        if (rec.eflashIdRead) {
            j.Key("id");
            char id[12];
            plat::Format(id, sizeof id, "%02X%02X%02X%02X", rec.eflashId[0], rec.eflashId[1],
                         rec.eflashId[2], rec.eflashId[3]);
            j.String(id);
        }
        if (rec.eflashSized) {
            j.Key("size");
            j.Number(rec.eflashSize);
        }
        j.Close('}');
    }
    j.Close('}');
}

void WriteRange(Json& j, uint32_t start, uint32_t end) {
    j.Key("start");
    j.Number(start);
    j.Key("end");
    if (end == kToFlashEnd) {
        j.Null();
        return;
    }
    j.Number(end);
}

void WriteRegions(Json& j) {
    if (rec.regionCount == 0) return;
    j.Key("regions");
    j.Open('[');
    for (int i = 0; i < rec.regionCount; ++i) {
        const Region& r = rec.regions[i];
        j.Open('{');
        j.Key("kind");
        j.String(kRegionKindNames[static_cast<int>(r.kind)]);
        WriteRange(j, r.start, r.end);
        j.Key("path");
        j.String(r.path);
        j.Close('}');
    }
    j.Close(']');
}

void WriteProtected(Json& j) {
    if (rec.protectCount == 0) return;
    j.Key("protected");
    j.Open('[');
    for (int i = 0; i < rec.protectCount; ++i) {
        j.Open('{');
        WriteRange(j, rec.protect[i].start, rec.protect[i].end);
        j.Close('}');
    }
    j.Close(']');
}

void WriteImages(Json& j) {
    if (rec.imageCount == 0) return;
    j.Key("images");
    j.Open('[');
    for (int i = 0; i < rec.imageCount; ++i) {
        const Image& image = rec.images[i];
        j.Open('{');
        j.Key("path");
        j.String(image.path);
        j.Key("size");
        if (image.read) {
            j.Number(image.size);
        } else {
            j.Null();
        }
        j.Key("checksum");
        if (image.read) {
            j.Hex(image.checksum, 4);
        } else {
            j.Null();
        }
        j.Close('}');
    }
    j.Close(']');
}

void WriteJob(Json& j) {
    j.Key("job");
    j.Open('{');
    j.Key("operations");
    j.Open('[');
    for (int i = 0; i < rec.operationCount; ++i)
        j.String(kOperationNames[static_cast<int>(rec.operations[i])]);
    j.Close(']');
    WriteRegions(j);
    WriteProtected(j);
    WriteImages(j);
    if (rec.script[0]) {
        j.Key("script");
        j.String(rec.script);
    }
    if (rec.save[0]) {
        j.Key("save");
        j.String(rec.save);
    }
    j.Close('}');
}

void WriteResult(Json& j, int status) {
    j.Key("result");
    j.Open('{');
    j.Key("outcome");
    j.String(status == 0 ? "pass" : "fail");
    j.Key("status");
    j.Number(static_cast<uint32_t>(status));
    if (status != 0) {
        j.Key("failure");
        if (rec.failureSeen) {
            j.String(rec.failure);
        } else {
            j.Null();
        }
    }
    j.Close('}');
}

// ---- The output -------------------------------------------------------------------------------

bool OnlyWhiteSpace(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
    }
    return true;
}

void EndLine() {
    size_t len = rec.pendingLength;
    rec.pendingLength = 0;
    if (rec.failureSeen || OnlyWhiteSpace(rec.pending, len)) return;
    while (len > 0 && (rec.pending[len - 1] == '\r' || rec.pending[len - 1] == ' '))
        --len;
    size_t first = 0;
    while (first < len && rec.pending[first] == ' ')
        ++first;
    size_t n = len - first;
    for (size_t i = 0; i < n; ++i)
        rec.failure[i] = rec.pending[first + i];
    rec.failure[n] = '\0';
    rec.failureSeen = true;
}

}  // namespace

void Begin(const char* program, const char* version) {
    rec = {};
    rec.program = program;
    rec.version = version;
}

void SetChip(uint16_t chipId, uint8_t revision, const char* family) {
    rec.chip = true;
    rec.chipId = chipId;
    rec.revision = revision;
    plat::CopyText(rec.family, sizeof rec.family, family);
}

void SetFlashPart(const char* part, uint32_t id) {
    rec.flashPart = true;
    plat::CopyText(rec.part, sizeof rec.part, part);
    rec.partId = id;
}

void SetFlash(uint32_t size, const char* engine) {
    rec.flash = true;
    rec.flashSize = size;
    rec.engine = engine;
}

void SetEflashId(const uint8_t (&id)[4]) {
    rec.eflashIdRead = true;
    for (int i = 0; i < 4; ++i)
        rec.eflashId[i] = id[i];
}

void SetEflashSize(uint32_t size) {
    rec.eflashSized = true;
    rec.eflashSize = size;
}

void AddOperation(Operation op) {
    for (int i = 0; i < rec.operationCount; ++i) {
        if (rec.operations[i] == op) return;
    }
    if (rec.operationCount < kMaxOperations) rec.operations[rec.operationCount++] = op;
}

void AddRegion(RegionKind kind, uint32_t start, uint32_t end, const char* path) {
    if (rec.regionCount == kMaxRegions) return;
    Region& r = rec.regions[rec.regionCount++];
    r.kind = kind;
    r.start = start;
    r.end = end;
    plat::CopyText(r.path, sizeof r.path, path ? path : "");
}

void AddProtected(uint32_t start, uint32_t end) {
    if (rec.protectCount < kMaxProtected) rec.protect[rec.protectCount++] = {start, end};
}

void AddImage(const char* path) {
    if (!path || rec.imageCount == kMaxImages) return;
    Image& image = rec.images[rec.imageCount++];
    plat::CopyText(image.path, sizeof image.path, path);
    // Only a regular file is read: a FIFO would hold the run here.
    if (plat::GetPathKind(path) != plat::PathKind::Regular) return;
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) return;
    uint8_t chunk[1024];
    uint64_t size = 0;
    uint16_t sum = 0;
    for (size_t n; (n = plat::FileRead(file, chunk, sizeof chunk)) > 0;) {
        for (size_t i = 0; i < n; ++i)
            sum = static_cast<uint16_t>(sum + chunk[i]);
        size += n;
    }
    plat::FileClose(file);
    image.read = true;
    image.size = size;
    image.checksum = sum;
}

void SetScript(const char* path) {
    plat::CopyText(rec.script, sizeof rec.script, path);
}

void SetSave(const char* path) {
    plat::CopyText(rec.save, sizeof rec.save, path);
}

void ResolveFlashEnd(uint32_t flashSize) {
    if (flashSize == 0) return;
    for (int i = 0; i < rec.regionCount; ++i) {
        if (rec.regions[i].end == kToFlashEnd) rec.regions[i].end = flashSize - 1;
    }
}

void SetBench(uint64_t predictedUs, uint64_t portOperations) {
    rec.bench = true;
    rec.predictedUs = predictedUs;
    rec.portOperations = portOperations;
}

void NoteOutput(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') {
            EndLine();
            continue;
        }
        if (rec.normalDepth > 0 || rec.failureSeen) continue;
        if (rec.pendingLength + 1 < kLineRoom) rec.pending[rec.pendingLength++] = text[i];
    }
}

NormalOutput::NormalOutput() {
    ++rec.normalDepth;
}
NormalOutput::~NormalOutput() {
    --rec.normalDepth;
}

size_t Build(char* out, size_t cap, int status, const char* startText, uint32_t elapsedMs) {
    // A failure line still being printed when the program ended counts as printed.
    if (status != 0 && rec.pendingLength > 0) EndLine();
    Json j(out, cap);
    j.Open('{');
    j.Key("record");
    j.Number(1);
    j.Key("program");
    j.String(rec.program ? rec.program : "");
    j.Key("version");
    j.String(rec.version ? rec.version : "");
    j.Key("build");
    j.String(plat::BuildRevision());
    j.Key("start");
    j.String(startText);
    WriteBoard(j);
    WriteJob(j);
    WriteResult(j, status);
    j.Key("elapsedMs");
    j.Number(elapsedMs);
    if (rec.bench) {
        j.Key("bench");
        j.Open('{');
        j.Key("predictedUs");
        j.Number(rec.predictedUs);
        j.Key("portOperations");
        j.Number(rec.portOperations);
        j.Close('}');
    }
    j.Close('}');
    return j.End();
}

}  // namespace record
