#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/cursor.h"

namespace glideon::testing {

// Stands in for the operating system's cursor: keeps a position, records every call as
// "get", "set X Y", "event 0xNN" or "wheel H V", and fails on request. With `relativeOnly`
// it stands in for a back end that cannot read the position (uinput, the RemoteDesktop
// portal): moves are recorded as "move DX DY" and the position is never known.
class RecordingCursor final : public platform::Cursor {
  public:
    bool getCursorPos(platform::CursorPoint& point) override {
        calls.push_back("get");
        if (throwOnUse) {
            throw std::runtime_error("display gone");
        }
        if (failGet || relativeOnly) {
            return false;
        }
        point = position;
        return true;
    }

    void setCursorPos(std::int32_t x, std::int32_t y) override {
        calls.push_back("set " + std::to_string(x) + " " + std::to_string(y));
        position = {x, y};
    }

    void moveBy(std::int64_t dx, std::int64_t dy) override {
        if (!relativeOnly) {
            Cursor::moveBy(dx, dy);
            return;
        }
        calls.push_back("move " + std::to_string(dx) + " " + std::to_string(dy));
        if (throwOnUse) {
            throw std::runtime_error("display gone");
        }
    }

    void mouseEvent(std::uint32_t flags) override {
        char text[16];
        std::snprintf(text, sizeof text, "event 0x%02X", flags);
        calls.emplace_back(text);
        if (throwOnUse) {
            throw std::runtime_error("display gone");
        }
    }

    void scrollWheel(std::int32_t horizontal, std::int32_t vertical) override {
        calls.push_back("wheel " + std::to_string(horizontal) + " " + std::to_string(vertical));
        if (throwOnUse) {
            throw std::runtime_error("display gone");
        }
    }

    std::int32_t wheelStep() const override { return step; }

    platform::CursorPoint position{500, 400};
    std::int32_t step = 1;
    bool failGet = false;
    bool relativeOnly = false;
    bool throwOnUse = false;
    std::vector<std::string> calls;
};

}  // namespace glideon::testing
