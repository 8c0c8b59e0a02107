function [code, shown] = guide_fenced(lines, language)
% The fenced code blocks of a guide's section in the language given
% ('matlab'), and the lines of its ```text blocks, which show what the
% code prints.
code = {};
shown = {};
i = 1;
while i <= numel(lines)
    if strcmp(lines{i}, ['```' language]) || strcmp(lines{i}, '```text')
        j = i + find(strcmp(lines(i + 1:end), '```'), 1);
        block = lines(i + 1:j - 1);
        if strcmp(lines{i}, '```text')
            shown = [shown strtrim(block)];
        else
            code{end + 1} = strjoin(block, char(10));
        end
        i = j + 1;
    else
        i = i + 1;
    end
end
end
