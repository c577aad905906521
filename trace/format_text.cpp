// The text form: a line a call, for a person (render_text).
#include "trace/writer.h"

namespace qeltrace {

namespace {

class TextWriter : public Writer {
  public:
    explicit TextWriter(bool time) : time_(time) {}
    std::string event(const Event &event, double) override { return render_text(event, time_); }

  private:
    bool time_;
};

} // namespace

std::unique_ptr<Writer> make_text_writer(bool time)
{
    return std::unique_ptr<Writer>(new TextWriter(time));
}

} // namespace qeltrace
