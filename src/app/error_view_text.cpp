#include "app/error_view_text.hpp"

namespace velvinor {
namespace {

constexpr char retry_label[] = "Повторить";

std::string title_for(std::string_view product_name) {
    return "Не удаётся связаться с " + std::string(product_name);
}

}  // namespace

ErrorViewText load_failure_text(std::string_view product_name, LoadFailure failure, int status,
                                std::string_view elsewhere) {
    std::string reason;
    switch (failure) {
        case LoadFailure::network_down:
            reason = "Нет подключения к сети.";
            break;
        case LoadFailure::no_answer:
            reason = "Сервер не отвечает.";
            break;
        case LoadFailure::insecure_connection:
            reason = "Соединение с сервером не защищено.";
            break;
        case LoadFailure::server_error:
            reason = "Сервер ответил ошибкой " + std::to_string(status) + ".";
            break;
        case LoadFailure::incomplete:
            reason = "Страница загружается слишком долго.";
            break;
        case LoadFailure::left_app:
            reason = "Сервер отправил окно на другой сайт: " + std::string(elsewhere) + ".";
            break;
        case LoadFailure::too_large:
            reason = "Сервер прислал слишком большую страницу.";
            break;
        case LoadFailure::other:
            reason = "Страница не загрузилась.";
            break;
    }
    return {title_for(product_name), std::move(reason), retry_label};
}

ErrorViewText page_stopped_text(std::string_view product_name) {
    return {title_for(product_name), "Страница приложения перестала работать.", retry_label};
}

std::string load_failure_description(LoadFailure failure, int status, std::string_view elsewhere) {
    switch (failure) {
        case LoadFailure::network_down:
            return "there is no network";
        case LoadFailure::no_answer:
            return "the server does not answer";
        case LoadFailure::insecure_connection:
            return "the connection is not secure";
        case LoadFailure::server_error:
            return "the server answered with error " + std::to_string(status);
        case LoadFailure::incomplete:
            return "the page did not finish loading";
        case LoadFailure::left_app:
            return "the server sent the window to another origin, " + std::string(elsewhere);
        case LoadFailure::too_large:
            return "the page is too large";
        case LoadFailure::other:
            break;
    }
    return "the page did not load";
}

}  // namespace velvinor
