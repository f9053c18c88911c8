/*
 * Builds the JSON body of each order request, posts it through one private helper and narrows the
 * reply to what the caller needs. Several methods pick out `data` with dataOf, while checkout and
 * balancePay return the whole reply object. An unexpected shape mostly gives an empty value, false
 * or 0. Creating an order is stricter and throws, since the later calls on an order need its trade
 * number.
 */
#include "app/service/data/order_api.h"

#include "app/foundation/state_error.h"
#include "app/service/models/api_response.h"
#include "app/service/models/json_read.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/page_reader.h"

namespace vosk {
namespace {

const Json* dataOf(const Json& body) { return JsonRead::find(body, "data"); }

}  // namespace

OrderApi::OrderApi(ApiClient* api) : api_(api) {}

// Path and body are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<Json> OrderApi::post(QString path, std::optional<Json> body) {
  QCoro::Task<Json> reply = PageReader::post(api_, std::move(path), std::move(body));
  co_return co_await std::move(reply);
}

QCoro::Task<Json> OrderApi::detail(QString tradeNo) {
  Json request = {{"trade_no", tradeNo.toStdString()}};

  const Json body = co_await post(QString::fromLatin1(kDetailPath), std::move(request));
  const Json* data = dataOf(body);
  // The empty object stands for both missing and wrongly typed `data`, so callers cannot tell the
  // two apart.
  co_return data && data->is_object() ? *data : Json::object();
}

QCoro::Task<qint64> OrderApi::check(QString tradeNo) {
  Json request = {{"trade_no", tradeNo.toStdString()}};

  const Json body = co_await post(QString::fromLatin1(kCheckPath), std::move(request));
  const Json* data = dataOf(body);
  // Other JSON types are turned away first, so a `data` of true gives 0 whatever the lenient
  // conversion would make of it. A conversion without a result also ends as 0.
  if (!data || !(data->is_number() || data->is_string())) co_return 0;
  co_return JsonRead::asIntLenient(data).value_or(0);
}

QCoro::Task<Json> OrderApi::checkout(QString tradeNo, qint64 method) {
  Json request = {{"trade_no", tradeNo.toStdString()}, {"method", method}};

  const Json body = co_await post(QString::fromLatin1(kCheckoutPath), std::move(request));
  co_return body.is_object() ? body : Json::object();
}

QCoro::Task<Json> OrderApi::balancePay(QString tradeNo) {
  Json request = {{"trade_no", tradeNo.toStdString()}};

  const Json body = co_await post(QString::fromLatin1(kBalancePayPath), std::move(request));
  co_return body.is_object() ? body : Json::object();
}

QCoro::Task<bool> OrderApi::cancel(QString tradeNo) {
  Json request = {{"trade_no", tradeNo.toStdString()}};

  const Json body = co_await post(QString::fromLatin1(kCancelPath), std::move(request));
  co_return ApiResponse::dataIsTrue(body);
}

QCoro::Task<Json> OrderApi::paymentMethods(std::optional<qint64> amount) {
  // Left unset, the optional means no body at all. An amount of 0 is still a value and is sent as
  // `amount` 0.
  std::optional<Json> request;
  if (amount) request = Json{{"amount", *amount}};
  const Json body = co_await post(QString::fromLatin1(kPaymentMethodsPath), std::move(request));
  co_return ApiResponse::dataList(body);
}

QCoro::Task<Json> OrderApi::preview(qint64 planId, QString period, std::optional<QString> coupon) {
  Json request = {{"plan_id", planId}, {"period", period.toStdString()}};
  if (coupon && !coupon->isEmpty()) request["coupon_code"] = coupon->toStdString();
  const Json body = co_await post(QString::fromLatin1(kPreviewPath), std::move(request));
  const Json* data = dataOf(body);
  co_return data && data->is_object() ? *data : Json::object();
}

QCoro::Task<QString> OrderApi::save(qint64 planId, std::optional<QString> coupon, std::optional<qint64> depositAmount,
                                    std::optional<QString> period) {
  // Without a period the order is a deposit: plan 3 with no coupon, no period and an amount of 500
  // sends plan_id 3, period "deposit" and deposit_amount 500.
  Json request{{"plan_id", planId},
               {"period", period && !period->isEmpty() ? period->toStdString() : std::string("deposit")}};
  if (coupon && !coupon->isEmpty()) request["coupon_code"] = coupon->toStdString();
  if (depositAmount) request["deposit_amount"] = *depositAmount;
  const Json body = co_await post(QString::fromLatin1(kSavePath), std::move(request));
  const Json* data = dataOf(body);
  // Missing `data` becomes JSON null, which tradeNumberOf rejects with its StateError.
  co_return tradeNumberOf(data ? *data : Json());
}

QString OrderApi::tradeNumberOf(const Json& data) {
  if (data.is_string()) return QString::fromStdString(data.get<std::string>());
  if (data.is_number_integer()) return JsonRead::textForm(data);
  // A decimal that holds a whole number is still that number; anything else is no trade number.
  if (data.is_number_float()) {
    const double value = data.get<double>();
    // 12.0 equals its truncated form and gives "12"; 12.5 does not and falls through to the throw.
    if (value == double(JsonRead::truncate(value))) return QString::number(JsonRead::truncate(value));
  }
  throw StateError(QStringLiteral("Unexpected order/save response shape"));
}

QCoro::Task<QList<DepositTier>> OrderApi::depositTiers() {
  const Json body = co_await post(QString::fromLatin1(kDepositTiersPath), std::nullopt);
  QList<DepositTier> tiers;
  // Elements that are not objects are skipped, so one of them does not cost the caller the rest.
  for (const Json& element : ApiResponse::dataList(body))
    if (element.is_object()) tiers.append(DepositTier::fromJson(element));
  co_return tiers;
}

}  // namespace vosk
