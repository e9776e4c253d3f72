/*
 * Pairs labels with bothWays instantiations for dates, optionals and enums. "msdate" and "isodate"
 * go through records whose field sets a date format, while "date?" uses Probe and so sets none.
 */
#include "lenient_reader_runner.h"

namespace quillora::probes {

Runners optionalRunners()
{
    return {
        {"msdate", bothWays<DateProbe<QDateTime>>},
        {"isodate", bothWays<IsoProbe<QDateTime>>},
        {"date?", bothWays<Probe<std::optional<QDateTime>>>},
        {"int?", bothWays<Probe<std::optional<int>>>},
        {"double?", bothWays<Probe<std::optional<double>>>},
        {"string?", bothWays<Probe<std::optional<QString>>>},
        {"mode", bothWays<Probe<Mode>>},
        {"role", bothWays<Probe<Role>>},
        {"role?", bothWays<Probe<std::optional<Role>>>},
        {"[mode]", bothWays<Probe<QList<Mode>>>},
    };
}

} // namespace quillora::probes
