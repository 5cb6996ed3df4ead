#include "flashtool/tool_connection.h"

#include "flashtool/report_error.h"
#include "platform/platform.h"

bool OpenToolConnection(const FlashOptions* o, ToolConnection* tc) {
    *tc = {};
    ConnConfig config = o->conn;
    tc->first = OpenConnection(o->connType, config);
    if (!tc->first) {
        if (o->connType == _CONN_IDX && !silent)
            plat::Printf("Check I/O base and user privilege.\n");
        return false;
    }
    tc->working = tc->first;
    return true;
}

void CloseToolConnection(const FlashOptions* o, ToolConnection* tc) {
    (void)o;
    if (tc->first) CloseConnection(tc->first);
    *tc = {};
}
