// The text form: a line a call, for a person (render_text).
#include "trace/writer.h"

namespace qeltrace {

namespace {

class TextWriter : public Writer {
  public:
    explicit TextWriter(bool time) : time_(time) {}
    void event(const Event &event, double, std::string &out) override
    {
        add_text_line(out, event, time_);
    }

  private:
    bool time_;
};

} // namespace

std::unique_ptr<Writer> make_text_writer(bool time)
{
    return std::unique_ptr<Writer>(new TextWriter(time));
}

} // namespace qeltrace
