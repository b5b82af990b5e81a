#pragma once

// Screen cursors.
enum TCursor : int { crDefault = 0, crHourGlass = -11 };

// The desktop: its size in pixels and the cursor shown over every window of the program.
class TScreen {
public:
    int Width() const;
    int Height() const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    TCursor cursor_ = crDefault;
};

extern TScreen Screen;
