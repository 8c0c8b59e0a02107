function [code, shown] = guide_indented(lines)
% The code blocks of a guide's section written as indented blocks (four
% spaces), and the lines they show printed (indented by six or more);
% samples of the CSV format (a header line first) are neither.
indented = strncmp(lines, '    ', 4);
code = {};
shown = {};
i = 1;
while i <= numel(lines)
    if ~indented(i)
        i = i + 1;
        continue;
    end
    j = i;
    while j < numel(lines) && indented(j + 1)
        j = j + 1;
    end
    block = lines(i:j);
    if strncmp(lines{i}, '      ', 6)
        block = strtrim(block);
        if any(~cellfun(@isempty, strfind(block, 'p bootstrap')))
            % Which simulated data sets' fits converge moves the bootstrap
            % columns with every change of the search: compare the rest.
            block = regexprep(block, '^(P\d+\s.*\S)\s+\S+\s+\d+$', '$1');
        end
        shown = [shown block];
    elseif ~strncmp(strtrim(lines{i}), 'participant,', 12)
        code{end + 1} = strjoin(cellfun(@(l) l(min(5, end + 1):end), block, 'UniformOutput', false), char(10));
    end
    i = j + 1;
end
end
