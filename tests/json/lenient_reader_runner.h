#pragma once

// The runner of one text decoded both ways, for the lenient_reader_*.cpp files only: it makes
// the decoders of the type it is given.

#include "lenient_reader_cases.h"

#include "json/record_decoders.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace quillora::probes {

namespace {

QString errorText(const json::DecodingError &error)
{
    return QStringLiteral("error %1 @%2: %3")
        .arg(int(error.kind))
        .arg(error.pathText(), error.message);
}

template<class T> QString rendered(const json::DecodeResult<T> &result)
{
    if (!result)
        return errorText(*result.error);
    const QByteArray text
        = QJsonDocument(QJsonArray {json::toJsonValue(*result)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text) + QStringLiteral(" present ")
        + result.presentFields.join(QLatin1Char(','));
}

// The walk, and the tree decode of Qt's parse of the same text.
template<class T, json::KeyForm form = json::KeyForm::Stored>
std::pair<QString, QString> bothWays(const QByteArray &bytes)
{
    json::SuperJSONDecoder decoder;
    decoder.setKeyForm(form);
    const QString walked = rendered(decoder.decode<T>(bytes));
    const std::optional<QJsonValue> tree = json::SuperJSONDecoder::parseFragment(bytes);
    const QString reference = tree ? rendered(decoder.decode<T>(*tree))
                                   : errorText(json::DecodingError::dataCorrupted(
                                       {}, QStringLiteral("The given data was not valid JSON.")));
    return {walked, reference};
}

} // namespace

} // namespace quillora::probes
