// JSON lines: a JSON object a line, for a program (render_json); the times
// are always in it.
#include "trace/writer.h"

namespace qeltrace {

namespace {

class JsonWriter : public Writer {
  public:
    // The metadata line first: the process and the kit's version.
    std::string opening(uint32_t, const std::string &process) override
    {
        return json_opening(process);
    }
    void event(const Event &event, double, std::string &out) override { add_json_line(out, event); }
};

} // namespace

std::unique_ptr<Writer> make_json_writer(bool)
{
    return std::unique_ptr<Writer>(new JsonWriter);
}

} // namespace qeltrace
