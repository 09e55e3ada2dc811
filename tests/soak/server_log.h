#pragma once

#include <fstream>
#include <optional>
#include <string>

namespace glideon::soak {

// The client count the server keeps, as its debug log reports it: every listed client writes
// "Client connected. Total clients: N" and every one that leaves the list "Client
// disconnected. Total clients: N".
struct ClientCountReport {
    std::size_t connectedLines = 0;
    std::size_t disconnectedLines = 0;
    std::optional<long> latestTotal;
};

inline ClientCountReport readClientCountReport(const std::string& logFile) {
    static const std::string connected = "Client connected. Total clients: ";
    static const std::string disconnected = "Client disconnected. Total clients: ";
    ClientCountReport report;
    std::ifstream log(logFile);
    for (std::string line; std::getline(log, line);) {
        if (log.eof()) {
            break;  // a line still being written
        }
        if (line.starts_with(connected)) {
            ++report.connectedLines;
            report.latestTotal = std::stol(line.substr(connected.size()));
        } else if (line.starts_with(disconnected)) {
            ++report.disconnectedLines;
            report.latestTotal = std::stol(line.substr(disconnected.size()));
        }
    }
    return report;
}

}  // namespace glideon::soak
