/*
 * Hands a crash report to a separate dialog process. A fixed-size header goes down the child's
 * input first, then the text of each list, whose byte counts the header gave. If the child's exit
 * status does not show that the dialog did its work, the report is saved from here instead.
 */
#include "crash/dialog.h"

#include <cstring>

void crash_presentReport(const crash_reportt* report) {
    int status = -1;
    crashos_filet input;
    crashos_childt child = crashos_startDialog(CRASH_DIALOG_NAME, crash_dialogMarker, &input);
    if (child != CRASHOS_NO_CHILD) {
        static crash_messaget message;
        message.magic = CRASH_MESSAGE_MAGIC;
        message.faultLine = report->faultLine;
        const reportlistt* lists[CRASH_MESSAGE_LISTS] = {&report->disassembly, &report->registers,
                                                         &report->callStack, &report->file};
        for (int i = 0; i < CRASH_MESSAGE_LISTS; i++)
            message.bytes[i] = static_cast<uint32_t>(lists[i]->used);
        std::memcpy(message.reason, report->reason, sizeof message.reason);
        std::memcpy(message.folders, report->folders, sizeof message.folders);
        // A dialog that is gone makes these writes fail: broken pipes are ignored on both crash paths.
        if (crashos_write(input, &message, sizeof message))
            for (const reportlistt* list : lists)
                if (!crashos_write(input, list->text, list->used)) break;
        // Closing before waiting gives the child its end of input; a child still reading would
        // otherwise leave both processes waiting.
        crashos_close(input);
        status = crashos_waitChild(child);
    }
    bool shown = status == CRASH_DIALOG_CLOSED || status == CRASH_DIALOG_HEADLESS;
    if (!shown) crash_saveReportSomewhere(report->folders, &report->file);
}
