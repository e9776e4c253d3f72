/*
 * Pairs labels with bothWays instantiations for list types; the rows wrap the list in Probe,
 * except "top [string]", which decodes a QStringList as the whole document.
 */
#include "lenient_reader_runner.h"

namespace quillora::probes {

Runners listRunners()
{
    return {
        {"[int]", bothWays<Probe<QList<int>>>},
        {"[int8]", bothWays<Probe<QList<qint8>>>},
        {"[int64]", bothWays<Probe<QList<qint64>>>},
        {"[string]", bothWays<Probe<QStringList>>},
        {"[date]", bothWays<Probe<QList<QDateTime>>>},
        {"[int?]", bothWays<Probe<QList<std::optional<int>>>>},
        {"[[string]]", bothWays<Probe<QList<QStringList>>>},
        {"top [string]", bothWays<QStringList>},
    };
}

} // namespace quillora::probes
