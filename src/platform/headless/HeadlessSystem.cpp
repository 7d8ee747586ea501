#include "platform/Platform.h"

namespace platform {

namespace {

// A clipboard private to the process.
class HeadlessSystem : public ISystem {
public:
    std::string GetClipboardText() override { return clipboard_; }
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }

private:
    std::string clipboard_;
};

}  // namespace

std::unique_ptr<ISystem> CreateHeadlessSystem()
{
    return std::make_unique<HeadlessSystem>();
}

}  // namespace platform
