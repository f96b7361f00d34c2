/*
 * Gives each MacAuthError kind the text the interface shows and supplies the fixed SystemError
 * texts. AccountError uses the MacAuthError text when it holds one, and the SystemError's
 * description otherwise.
 */
#include "account/MacAuthError.h"

namespace corvandle::account {

QString MacAuthError::description() const
{
    switch (m_kind) {
    case Kind::networkFailure:
        return QStringLiteral("网络请求失败：") + m_text;
    case Kind::challengeUnsupported:
        return QStringLiteral("账号需要额外验证（") + m_text
            + QStringLiteral("），请先在 Corvandle App 或网页端完成验证后再登录。");
    case Kind::serverError:
        return m_text;
    case Kind::invalidCredentials:
        return QStringLiteral("邮箱或密码不正确，请重试。");
    case Kind::missingEmailOrPassword:
        return QStringLiteral("请输入 Corvandle 账号邮箱和密码。");
    case Kind::cancelled:
        return {};
    case Kind::notSignedIn:
        return QStringLiteral("请先登录 Corvandle 账号。");
    }
    // Reached only for a value outside the listed enumerators; such a value gives an empty text,
    // like cancelled.
    return {};
}

SystemError SystemError::missingData()
{
    return {QStringLiteral("The data couldn’t be read because it is missing.")};
}

SystemError SystemError::wrongFormat()
{
    return {QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")};
}

QString AccountError::localizedDescription() const
{
    if (const auto* auth = authError())
        return auth->description();
    return std::get<SystemError>(m_error).description;
}

} // namespace corvandle::account
