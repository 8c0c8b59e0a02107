function test_parameter_table_help
% The help lists every parameter kind the plug-ins take: the kinds as the
% library's table gives them (in the message refusing an unknown field of
% PARAMS) each have their option line in `help qelfit` and their field
% line in `help qelloglik`.
T = qelreadtrials('examples/data/example_trials.csv');
P = size(T.reported, 2);
params = struct('C', 40, 'w', ones(1, P) / P, 'capacity', [0.5 0.5], 'nonsense', 1);
message = error_message_of(@() qelloglik(T, params));
listed = regexp(message, 'its fields are (.*)\.$', 'tokens', 'once');
failures = {};
checked = 1;
if isempty(listed)
    fail_if_any({['qelloglik refused an unknown field with "' message '"']}, checked);
end
kinds = strtrim(strsplit(listed{1}, ','));
for page = {'qelfit', 'qelloglik'}
    text = evalc(['help ' page{1}]);
    for k = kinds
        checked += 1;
        if strcmp(page{1}, 'qelfit')
            line = ['^\s*%?\s*''' k{1} '''\s'];
        else
            line = ['^\s*%?\s*' k{1} '\s'];
        end
        if isempty(regexp(text, line, 'lineanchors', 'once'))
            failures{end + 1} = sprintf('help %s has no line for the parameter %s.', page{1}, k{1});
        end
    end
end
fail_if_any(failures, checked);
end
