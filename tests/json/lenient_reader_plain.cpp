/*
 * Pairs labels with bothWays instantiations for single values, each held in Probe's field "v", so
 * the text to decode is an object such as {"v":1}.
 */
#include "lenient_reader_runner.h"

namespace quillora::probes {

Runners plainRunners()
{
    return {
        {"bool", bothWays<Probe<bool>>},
        {"int", bothWays<Probe<int>>},
        {"int8", bothWays<Probe<qint8>>},
        {"int64", bothWays<Probe<qint64>>},
        {"uint", bothWays<Probe<uint>>},
        {"uint64", bothWays<Probe<quint64>>},
        {"float", bothWays<Probe<float>>},
        {"double", bothWays<Probe<double>>},
        {"string", bothWays<Probe<QString>>},
        {"date", bothWays<Probe<QDateTime>>},
    };
}

} // namespace quillora::probes
