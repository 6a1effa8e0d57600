#pragma once

#include <QString>

#include <functional>

// Asks the product's update endpoint for a newer version and installs it.
class WebUpdate
{
public:
    QString URL;
    QString Agent = QStringLiteral("TWebUpdate");
    std::function<void(const QString &msg, const QString &param, bool &allow)> OnCustomValidate;

    void DoUpdate();
};
