#!/usr/bin/env python3
"""Reads the game's log ("Console.RTF") as it grows and answers what the scripts wait on.

Usage: game_log.py LOG_FILE
Runs beside a script (common.sh starts it as a co-process). For each line it reads on stdin it
reads what the game has added to the log since the last time and answers one line:

    LINES FRAMES SWITCHES NAME MILLISECONDS CLOCK

LINES     the log's complete lines so far;
FRAMES    the frames the game has begun: each logs its information line first ("zvEngine: Using
          NAME for SECONDS seconds"); a frame whose input or update switched the current screen
          runs its update part again and logs a second line, which begins no frame;
SWITCHES  how often the current main-loop process has changed: its name changed, or the time it
          has been current started again (the main menu and the options menu are both "Main");
          changes made in one frame count as one, as only the last shows in a frame line;
NAME      the current main-loop process of the newest frame line, "-" before the first;
MILLISECONDS  how long it had been current then;
CLOCK     the game's own time that its frame lines have shown passing, in milliseconds: what the
          current main-loop process's time grew by from one line to the next, at most half a
          second a frame, and after a change its time on the first line (the time of the frame
          that made the change is not told). It runs with the frames, however slowly they come,
          and stands still without them. A longer frame (one that loaded a world) counts half a
          second, the most the flight takes from one frame: what follows it in the game still gets
          its time, and a key held for a second of this clock flies the chopper for a second.

Only the new bytes are read each time. The game writes each line over the log's closing brace,
so the brace is never taken as read. A log that was replaced (a new game started after the old
file was removed) or cut shorter is read again from its start.
"""
import os
import re
import sys

# The most that one frame adds to CLOCK, in milliseconds.
FRAME_TIME_LIMIT = 500

FRAME = re.compile(rb"zvEngine: Using (\S+) for ([0-9]+)\.([0-9]+) seconds")


class GameLog:
    def __init__(self, path):
        self.path = path
        self.file = None
        self.identity = None
        self.reset()

    def reset(self):
        self.offset = 0
        self.lines = 0
        self.frames = 0
        self.switches = 0
        self.name = b"-"
        self.milliseconds = -1
        self.clock = 0

    def reopen(self):
        if self.file is not None:
            self.file.close()
        self.file = None
        self.identity = None
        self.reset()
        try:
            self.file = open(self.path, "rb")
        except OSError:
            return
        status = os.fstat(self.file.fileno())
        self.identity = (status.st_dev, status.st_ino)

    def refresh(self):
        try:
            status = os.stat(self.path)
        except OSError:
            if self.file is not None:
                self.reopen()
            return
        if self.file is None or self.identity != (status.st_dev, status.st_ino) or status.st_size < self.offset:
            self.reopen()
            if self.file is None:
                return
        self.file.seek(self.offset)
        data = self.file.read()
        start = 0
        while True:
            end = data.find(b"\n", start)
            if end < 0:
                break
            line = data[start:end + 1]
            if line.rstrip(b"\r\n") == b"}":
                break
            self.take(line)
            start = end + 1
        self.offset += start

    def take(self, line):
        self.lines += 1
        found = FRAME.search(line)
        if found is None:
            return
        name = found.group(1)
        milliseconds = int(found.group(2)) * 1000 + int((found.group(3) + b"00")[:3])
        switched = name != self.name or milliseconds < self.milliseconds
        if switched:
            self.switches += 1
            self.clock += milliseconds
        else:
            self.clock += min(milliseconds - self.milliseconds, FRAME_TIME_LIMIT)
        if not switched or self.switches == 1:
            self.frames += 1
        self.name = name
        self.milliseconds = milliseconds

    def answer(self):
        return b"%d %d %d %s %d %d\n" % (self.lines, self.frames, self.switches, self.name, self.milliseconds,
                                          self.clock)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    log = GameLog(sys.argv[1])
    for _ in sys.stdin.buffer:
        log.refresh()
        sys.stdout.buffer.write(log.answer())
        sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
