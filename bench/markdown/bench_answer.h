#pragma once

#include <QString>

// A long answer as models write them: explaining paragraphs with inline code and links, a
// Python block every sixth step and a small table every ninth.
inline QString benchAnswer(qsizetype size)
{
    QString t;
    for (int i = 0; t.size() < size; ++i) {
        t += QStringLiteral("Step %1 explains *why* the code below works, with `inline` "
                            "code and a [link](https://example.org/%1).\n\n")
                 .arg(i);
        if (i % 6 == 0)
            t += QStringLiteral("```python\ndef step_%1(x):\n    # keep it small\n"
                                "    return x * %1 + \"done\"\n```\n\n")
                     .arg(i);
        if (i % 9 == 0)
            t += QStringLiteral("| name | value |\n|---|---|\n| a | %1 |\n| b | 2 |\n| c | 3 "
                                "|\n\n")
                     .arg(i);
    }
    return t;
}
